#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Runs a command on a private desktop that a screen reader could read: an X
# server (Xvfb), a D-Bus session with its accessibility bus, and a runtime
# folder, all ended with it; the command's status is passed through.
#
#   with-desktop.sh COMMAND [ARGUMENT...]
set -euo pipefail
work="$(mktemp -d)"
xvfb=""
bus=""
cleanup() {
  [ -z "$bus" ] || kill "$bus" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for_file FILE WHAT: a daemon tells where it listens by writing it there.
wait_for_file() {
  for _ in $(seq 300); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  echo "$2 did not start" >&2
  return 1
}

# Xvfb tells the display it took on descriptor 3. It must not reset when its
# last client leaves (the accessibility bus only looks in): a program connecting
# meanwhile would be turned away.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for_file "$work/display" "Xvfb" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# The session bus starts the accessibility bus (at-spi2-core) when asked for it.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/runtime/bus" --print-address=3 \
  3>"$work/bus-address" 2>"$work/bus.log" &
bus=$!
wait_for_file "$work/bus-address" "The D-Bus session" || { cat "$work/bus.log" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus-address")"
# Qt joins the accessibility bus only if it is there when the program starts.
dbus-send --session --print-reply --reply-timeout=60000 --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Only this desktop's accessibility bus, whatever the caller's session had.
unset AT_SPI_BUS_ADDRESS
status=0
"$@" || status=$?
if [ "$status" -ne 0 ]; then
  kill -0 "$xvfb" 2>/dev/null || echo "Xvfb on $DISPLAY had ended" >&2
  cat "$work/xvfb.log" >&2
fi
exit "$status"
