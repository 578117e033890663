#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Draws the three pages side by side (docs/window.png by default) on a private
# X server, with the tests' build (build-test/).
set -eu
cd "$(dirname "$0")/.."
output=${1:-docs/window.png}
cmake -S . -B build-test -DPARCELON_BUILD_TESTS=ON >/dev/null
cmake --build build-test --target parcelon_window_screenshot
xvfb-run -a -s "-screen 0 1280x1024x24" build-test/tests/parcelon_window_screenshot "$output"
