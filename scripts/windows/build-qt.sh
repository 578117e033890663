#!/usr/bin/env bash
# Builds Qt for Windows (Core, Gui, Widgets, Test) from Debian's own qt6-base
# source with the mingw-w64 cross compiler, once per machine: the result lives
# in a cache folder named after the Qt version and this script's hash, and a
# finished build is reused. Prints the install folder on its last line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//')"
# The recipe's contents alone, not where it lies: every checkout finds the same build.
recipe_hash="$(cat "$here/build-qt.sh" "$here/mingw-toolchain.cmake" | sha256sum | cut -c1-12)"
cache_root="${PARCELON_CACHE:-/var/cache/parcelon}"
prefix="$cache_root/qt-$qt_version-windows-x64-$recipe_hash"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache_root/qt-build-$recipe_hash"
rm -rf "$work" "$prefix"
mkdir -p "$work/lists/partial" "$work/src"

# A deb-src list made from the system's own deb stanzas, kept private so the
# machine's apt setup is left as it was.
awk '/^Types:/ { $0 = "Types: deb-src" } { print }' /etc/apt/sources.list.d/*.sources 2>/dev/null \
  | grep -v '^#' >"$work/deb-src.sources" || true
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$work/deb-src.list"
fi
mkdir -p "$work/sourceparts"
cp "$work/deb-src.sources" "$work/sourceparts/" 2>/dev/null || true
[ -f "$work/deb-src.list" ] && cp "$work/deb-src.list" "$work/sourceparts/"
apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/sourceparts"
  -o Dir::State::Lists="$work/lists")
apt-get "${apt_private[@]}" update -qq
(cd "$work/src" && apt-get "${apt_private[@]}" source --download-only "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)")
dsc="$(ls "$work"/src/*.dsc)"
dpkg-source --no-check -x "$dsc" "$work/src/qtbase" >/dev/null

cmake -S "$work/src/qtbase" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_testlib=ON \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_doubleconversion=OFF \
  -DFEATURE_tabletevent=OFF >"$work/configure.log"
cmake --build "$work/build" -j"$(nproc)" >"$work/build.log"
cmake --install "$work/build" >/dev/null
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
