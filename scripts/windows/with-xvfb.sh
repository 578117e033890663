#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Runs a command with DISPLAY set to a private X server (Xvfb, 1024x768, 24
# bits), which ends with it; the command's status is passed through.
#
#   with-xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
log="$(mktemp)"
display_file="$(mktemp)"
# Xvfb tells the display it took on descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>"$log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$log" "$display_file"' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "Xvfb did not start: $(cat "$log")" >&2
  exit 1
fi
export DISPLAY=":$(cat "$display_file")"
status=0
"$@" || status=$?
exit "$status"
