#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers
# Fetches a Debian source package through apt and unpacks it, with a deb-src
# list made from the system's own deb stanzas and kept private, so that the
# machine's apt setup is left as it was.
#   fetch-debian-source.sh PACKAGE VERSION WORK DEST
# WORK: an empty folder for apt's lists and the downloads; DEST: the unpacked tree.
set -euo pipefail
package=$1 version=$2 work=$3 dest=$4
mkdir -p "$work/lists/partial" "$work/src" "$work/sourceparts"
awk '/^Types:/ { $0 = "Types: deb-src" } { print }' /etc/apt/sources.list.d/*.sources 2>/dev/null \
  | grep -v '^#' >"$work/sourceparts/deb-src.sources" || true
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$work/sourceparts/deb-src.list"
fi
apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/sourceparts"
  -o Dir::State::Lists="$work/lists")
apt-get "${apt_private[@]}" update -qq
(cd "$work/src" && apt-get "${apt_private[@]}" source --download-only -qq "$package=$version" >/dev/null)
dpkg-source --no-check -x "$work"/src/*.dsc "$dest" >/dev/null
