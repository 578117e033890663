#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Installs what only the Windows pass needs, when it is missing: the mingw-w64
# posix-threads cross compilers, what builds Qt for Windows from Debian's
# source, Wine to run the programs and tests, zip and NSIS for the packages,
# and a private X server with the tools that find and photograph a window.
set -euo pipefail
packages=(
  g++-mingw-w64-x86-64-posix ninja-build dpkg-dev xz-utils
  # ISA-L for Windows from Debian's source: its build tools, and its version
  autoconf automake libtool yasm libisal-dev
  # XXH3 is built inline from the host's header
  libxxhash-dev
  wine wine64
  zip unzip nsis
  xvfb xauth xdotool imagemagick
)
"$(dirname "$0")/../install-missing.sh" "${packages[@]}"
