#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Writes the Qt notices that the Windows zip and installer carry into
# packaging/windows/licenses/Qt/: Qt's own licence (LGPL-3.0) and, for
# Qt6Core.dll and Qt6Gui.dll, every piece of third-party code that our Qt build
# (scripts/windows/build-qt.sh) compiles into them, with its copyright and
# licence texts as Qt's source gives them (its qt_attribution.json files).
# Run it again when the Qt version changes; scripts/windows/stage-licences.sh
# refuses notices of another Qt.
#
#   collect-qt-notices.sh [QTBASE_SOURCE]
# Without a source folder it fetches Debian's qt6-base source of the installed
# qt6-base-dev into a temporary folder, as build-qt.sh does.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../../packaging/windows/licenses/Qt"
"$here/../install-missing.sh" python3 dpkg-dev
version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"

source_dir="${1:-}"
if [ -z "$source_dir" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  "$(dirname "$0")/../fetch-debian-source.sh" qt6-base "$version" "$work" "$work/qtbase"
  source_dir="$work/qtbase"
fi

# What goes into which DLL: "DLL ATTRIBUTION_FILE ID". Read off the build's
# link lines (the Bundled* libraries) and the 3rdparty sources that Qt's own
# files include, for what build-qt.sh turns on: no Vulkan, no JPEG plugin
# shipped, PCRE2's JIT on x86-64.
components=(
  "Qt6Core src/3rdparty/double-conversion/qt_attribution.json doubleconversion"
  "Qt6Core src/3rdparty/pcre2/qt_attribution.json pcre2"
  "Qt6Core src/3rdparty/pcre2/qt_attribution.json pcre2-sljit"
  "Qt6Core src/3rdparty/zlib/qt_attribution.json zlib"
  "Qt6Core src/3rdparty/easing/qt_attribution.json easing"
  "Qt6Core src/3rdparty/md4/qt_attribution.json md4"
  "Qt6Core src/3rdparty/md5/qt_attribution.json md5"
  "Qt6Core src/3rdparty/sha1/qt_attribution.json sha1"
  "Qt6Core src/3rdparty/sha3/qt_attribution.json sha3_endian"
  "Qt6Core src/3rdparty/sha3/qt_attribution.json sha3_keccak"
  "Qt6Core src/3rdparty/rfc6234/qt_attribution.json rfc6234"
  "Qt6Core src/3rdparty/blake2/qt_attribution.json blake2"
  "Qt6Core src/3rdparty/tinycbor/qt_attribution.json tinycbor"
  "Qt6Core src/corelib/tools/qt_attribution.json siphash"
  "Qt6Core src/corelib/text/qt_attribution.json unicode-character-database"
  "Qt6Core src/corelib/text/qt_attribution.json unicode-cldr"
  "Qt6Gui src/3rdparty/freetype/qt_attribution.json freetype"
  "Qt6Gui src/3rdparty/freetype/qt_attribution.json freetype-zlib"
  "Qt6Gui src/3rdparty/freetype/qt_attribution.json freetype-bdf"
  "Qt6Gui src/3rdparty/freetype/qt_attribution.json freetype-pcf"
  "Qt6Gui src/3rdparty/harfbuzz-ng/qt_attribution.json harfbuzz-ng"
  "Qt6Gui src/3rdparty/libpng/qt_attribution.json libpng"
  "Qt6Gui src/3rdparty/md4c/qt_attribution.json md4c"
  "Qt6Gui src/3rdparty/icc/qt_attribution.json icc-sRGB-color-profile"
  "Qt6Gui src/gui/painting/qt_attribution.json grayraster"
  "Qt6Gui src/gui/painting/qt_attribution.json smooth-scaling-algorithm"
  "Qt6Gui src/gui/painting/qt_attribution.json xserverhelper"
  "Qt6Gui src/gui/text/qt_attribution.json aglfn"
  "Qt6Gui src/gui/opengl/qt_attribution.json opengl-headers"
  "Qt6Gui src/gui/opengl/qt_attribution.json opengl-es2-headers"
)

mkdir -p "$out"
rm -f "$out"/*
cp "$source_dir/LICENSES/LGPL-3.0-only.txt" "$out/LGPL-3.0.txt"
# Qt's attribution files hold line breaks inside strings, which strict JSON refuses.
printf '%s\n' "${components[@]}" | python3 -c '
import json, os, sys
source, out, version = sys.argv[1:]
files, written = {}, set()
for row in sys.stdin.read().splitlines():
    dll, attribution, wanted = row.split()
    path = os.path.join(source, attribution)
    entries = json.loads(open(path, encoding="utf-8").read(), strict=False)
    entries = entries if isinstance(entries, list) else [entries]
    entry = next(e for e in entries if e["Id"] == wanted)
    licence_files = entry.get("LicenseFiles") or ([entry["LicenseFile"]] if entry.get("LicenseFile") else [])
    if dll not in files:
        files[dll] = open(os.path.join(out, dll + "-third-party.txt"), "w", encoding="utf-8")
        files[dll].write("Third-party code in %s.dll, Qt %s (Debian source qt6-base %s)\n"
                         % (dll, version.split("+")[0], version))
    text = files[dll]
    text.write("\n" + "=" * 78 + "\n%s\n%s\n\n" % (entry["Name"], entry["QtUsage"].strip()))
    text.write("Copyright: %s\n" % entry["Copyright"].strip())
    text.write("License: %s\n" % entry["License"])
    for name in licence_files:
        licence = os.path.relpath(os.path.normpath(os.path.join(os.path.dirname(path), name)), source)
        if (dll, licence) in written:
            text.write("\n--- %s: given above\n" % licence)
            continue
        written.add((dll, licence))
        text.write("\n--- %s\n\n" % licence)
        text.write(open(os.path.join(source, licence), encoding="utf-8").read().rstrip() + "\n")
' "$source_dir" "$out" "$version"
echo "${version%%+*}" >"$out/qt-version"
ls -l "$out"
