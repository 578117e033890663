#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Checks the Windows zip as a user gets it: every program and DLL in it comes
# with its licences (check-notices.sh); unpacked into "C:\Program Files"
# of a new Wine prefix, with nothing on the DLL search path but Windows' own
# folders. There, parcelon.exe registers itself (check-registration.sh), then
# opens its window on the X display with Qt's Windows platform; the window is
# photographed and closed, and the program must end with status 0.
#
#   with-xvfb.sh check-zip.sh ZIP WORK_DIR SCREENSHOT.png
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zip_file="$(realpath "$1")"
work="$2"
screenshot="$(realpath -m "$3")"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no X display (run it through with-xvfb.sh)"

rm -rf "$work"
mkdir -p "$work/unpacked"
unzip -q "$zip_file" -d "$work/unpacked"
"$here/check-notices.sh" "$work"/unpacked/* || fail "the zip lacks notices (above)"
prefix="$(realpath "$work")/wine"
"$here/wine-prefix.sh" "$prefix"
install_dir="$prefix/drive_c/Program Files/Parcelon"
mv "$work"/unpacked/* "$install_dir"
program="$install_dir/parcelon.exe"

unset WINEPATH QT_QPA_PLATFORM QT_PLUGIN_PATH
export WINEPREFIX="$prefix" WINEDEBUG=-all

program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  wineserver --kill 2>/dev/null || true
}
trap cleanup EXIT

"$here/check-registration.sh" "$program"

started=$(date +%s)
wine "$program" </dev/null >"$work/window.log" 2>&1 &
program_pid=$!
window=
while [ -z "$window" ]; do
  kill -0 "$program_pid" 2>/dev/null || fail "parcelon.exe ended before it showed a window: $(cat "$work/window.log")"
  (($(date +%s) - started < 60)) || fail "parcelon.exe showed no window named Parcelon within 60 s"
  sleep 0.5
  window="$(xdotool search --onlyvisible --name 'Parcelon' 2>/dev/null | head -n 1 || true)"
done
echo "window: shown after $(($(date +%s) - started)) s, $(xdotool getwindowname "$window"), $(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')"
# Let it finish painting before the picture is taken.
sleep 2
mkdir -p "$(dirname "$screenshot")"
import -window "$window" "$screenshot"
echo "window: photographed into $screenshot"

# Alt+F4, as a user closes a window, to the focused window.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4
closing=$(date +%s)
while kill -0 "$program_pid" 2>/dev/null; do
  (($(date +%s) - closing < 30)) || fail "parcelon.exe did not end within 30 s of Alt+F4"
  sleep 0.2
done
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "parcelon.exe ended with status $status after its window was closed: $(cat "$work/window.log")"
echo "window: closed with Alt+F4, status 0"
