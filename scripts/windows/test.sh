#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# The Windows pass, run by scripts/test.sh after the Linux build (build-test/,
# whose parcelon-cli the round trips use): builds for Windows (build-windows/,
# Qt for Windows built once per machine), runs every test under Wine, joins on
# one system what the other split, checks the shell registration in Wine's
# registry, the zip in a new prefix, where the window is opened, photographed
# (build-windows/window-windows.png) and closed, and the installer and its
# uninstaller in another. Each step's time is printed.
set -euo pipefail
cd "$(dirname "$0")/../.."
# step LABEL COMMAND...: runs the command and tells how long it took.
step() {
  local label="$1" started=$SECONDS
  shift
  "$@"
  echo "windows pass: $label took $((SECONDS - started)) s"
}

step "installing" scripts/windows/install-deps.sh
step "Qt for Windows" scripts/windows/build-qt.sh
step "ISA-L for Windows" scripts/windows/build-isal.sh
qt="$(scripts/windows/build-qt.sh | tail -n 1)"
step "the Windows build" scripts/windows/build.sh
prefix="$PWD/build-windows/wine"
step "the Wine prefix" scripts/windows/wine-prefix.sh "$prefix"

# One Wine server for all the tests, with Wine's own background programs
# started once here, away from any test's output: otherwise they would hold
# the output pipe of the program that started them open until the server
# ends, a few seconds after every last program.
WINEPREFIX="$prefix" wineserver --kill 2>/dev/null || true
WINEPREFIX="$prefix" wineserver --persistent
WINEPREFIX="$prefix" WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'WINEPREFIX="$prefix" wineserver --kill 2>/dev/null || true' EXIT
# A test that fails runs once more: Wine has been seen, about once in a dozen
# full runs, to end a test program within 20 ms with no output at all, before
# the program's first line ran. A test that fails twice fails the pass.
run_tests() { (cd build-windows && ctest --output-on-failure --timeout 900 --repeat until-pass:2 -j"$(nproc)"); }
step "the tests under Wine" run_tests
step "the command-line round trips" scripts/windows/check-cli.sh build-windows/cli/parcelon-cli.exe build-test/cli/parcelon-cli \
  build-windows/cli-check -- "$PWD/scripts/windows/wine-run.sh" --prefix "$prefix" --qt "$qt"
WINEPREFIX="$prefix" wineserver --kill || true
trap - EXIT

# Windows' own dropped-file message, posted to a real window of Qt's Windows
# platform (the suite above sends it through the native filters offscreen). It
# runs with a Wine server of its own, started under the X server: the tests'
# server has no display, and no window can be made there.
shell_drops() {
  QT_QPA_PLATFORM=windows QT_FORCE_STDERR_LOGGING=1 scripts/windows/with-xvfb.sh scripts/windows/wine-run.sh \
    --prefix "$prefix" --qt "$qt" build-windows/tests/app/startup_and_drop_tests.exe shellDropMessagesTakeTheDropRoad
  WINEPREFIX="$prefix" wineserver --kill || true
}
step "the shell's drops on a real window" shell_drops

step "the zip and the installer" scripts/package-windows.sh
zip_file="$(ls parcelon-*-windows-x64.zip)"
setup="$(ls parcelon-*-windows-x64-setup.exe)"
step "the zip's check" scripts/windows/with-xvfb.sh scripts/windows/check-zip.sh "$zip_file" build-windows/zip-check \
  build-windows/window-windows.png
step "the installer's check" scripts/windows/with-xvfb.sh scripts/windows/check-installer.sh "$setup" "$zip_file" \
  build-windows/installer-check
