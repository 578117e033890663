#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Installs what building, running and testing Parcelon needs on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6dbus6 qt6-qpa-plugins libgl-dev
  libssl-dev libxxhash-dev libisal-dev libgtest-dev libgmock-dev
  # xxh128sum, which the tests and the benchmark compare the set record with
  xxhash
  # coreutils' md5sum tests: its perl harness, and dpkg-source (dpkg-dev,
  # below) to unpack its source
  perl
  fonts-liberation
  xvfb xauth
  # the accessibility tests: the AT-SPI bus, its Python bindings and the keys
  at-spi2-core dbus-daemon dbus-bin python3-gi gir1.2-atspi-2.0 xdotool
  # shell registration: the freedesktop tools its tests query, and the
  # cross compiler that builds the Windows backend
  xdg-utils shared-mime-info desktop-file-utils libfile-mimeinfo-perl libglib2.0-bin
  g++-mingw-w64-x86-64
  # the package: PNG icons rendered from the SVG, its tools and validators,
  # and what its install test asks (bash's completion, man, the icon theme)
  librsvg2-bin dpkg-dev file lintian appstream man-db bash-completion hicolor-icon-theme
  # the copy's test on a file system that clones ranges (a loop-mounted image, as root)
  btrfs-progs
  # the fuzz targets: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # the layout and static checks (scripts/check-format.sh, scripts/check-tidy.sh)
  clang-format clang-tidy
)
"$(dirname "$0")/install-missing.sh" "${packages[@]}"
