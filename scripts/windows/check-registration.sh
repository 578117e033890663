#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Checks the shell registration in Wine's registry: PROGRAM /register (which
# starts an elevated copy with /adminoption), then PROGRAM /adminoption by
# itself, each from a registry without the entries; every value is compared
# key by key, name by name, with its type and data. A second /adminoption
# must leave the entries as they were. Then, with Wine reporting a Windows
# before version 6, /register must register in place without the HKLM values.
#
#   WINEPREFIX=DIR [WINEPATH=...] check-registration.sh [--present | --absent] PROGRAM.exe
#
# --present only compares the values that something else wrote (the
# installer) for PROGRAM; --absent checks that none of them is left.
# Wine reports itself as Windows 7 (version 6.1, NT family), so every step of
# the registration applies.
set -euo pipefail
mode=full
case "$1" in
  --present | --absent) mode="${1#--}"; shift ;;
esac
program="$1"
export WINEDEBUG=-all
: "${WINEPREFIX:?WINEPREFIX names the prefix to check in}"

path="$(winepath -w "$program")"
command="\"$path\" \"%1\""
capabilities='Software\Clients\Media\VormelParcelon\Capabilities'
file_exts='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.001'

# key | value name (empty: the default value) | type | data
expected="\
HKLM\\SOFTWARE\\RegisteredApplications|VormelParcelon|REG_SZ|$capabilities
HKLM\\$capabilities|ApplicationDescription|REG_EXPAND_SZ|Vormel  Parcelon
HKLM\\$capabilities|ApplicationName|REG_EXPAND_SZ|VormelParcelon
HKCR\\*\\shell\\VormelParcelon||REG_SZ|Parcelon
HKCR\\*\\shell\\VormelParcelon\\command||REG_SZ|$command
HKCR\\VormelParcelon.001||REG_SZ|Parcelon file (.001)
HKCR\\VormelParcelon.001\\DefaultIcon||REG_SZ|$path,0
HKCR\\VormelParcelon.001\\shell\\open\\command||REG_SZ|$command
HKCR\\.001||REG_SZ|VormelParcelon.001
$file_exts|Progid|REG_SZ|VormelParcelon.001
HKLM\\$capabilities\\FileAssociations|.001|REG_SZ|VormelParcelon.001"

# The keys that hold nothing but the registration, and the one shared value.
own_keys=("HKLM\\Software\\Clients\\Media\\VormelParcelon" 'HKCR\*\shell\VormelParcelon'
  'HKCR\VormelParcelon.001' 'HKCR\.001' "$file_exts")

remove_registration() {
  local key
  for key in "${own_keys[@]}"; do
    wine reg delete "$key" /f >/dev/null 2>&1 || true
  done
  wine reg delete 'HKLM\SOFTWARE\RegisteredApplications' /v VormelParcelon /f >/dev/null 2>&1 || true
}

# Prints "name|type|data" for each value of KEY (its default value as an empty name).
values_of() {
  wine reg query "$1" 2>/dev/null </dev/null | tr -d '\r' | sed -n 's/^    \(.*\)$/\1/p' |
    awk -F '    ' '{ name = $1; if (name == "(Default)") name = "";
                     data = $3; for (i = 4; i <= NF; i++) data = data "    " $i;
                     print name "|" $2 "|" data }' || true
}

# Prints "type|data" of KEY's value NAME, or nothing.
value_of() { values_of "$1" | awk -F '|' -v n="$2" '$1 == n' | cut -d'|' -f2-; }

# check_values WHAT [TABLE [ABSENT]]: each value of TABLE (by default the
# whole table) as it says, and none of the values of ABSENT.
check_values() {
  local what="$1" table="${2:-$expected}" absent="${3:-}" failures=0 key name type data found
  while IFS='|' read -r key name type data; do
    found="$(value_of "$key" "$name")"
    # The first query after the prefix's server has ended starts a new one
    # and has once come back empty (seen in CI): a value is asked twice before
    # it counts as missing.
    if [ "$found" != "$type|$data" ]; then
      sleep 1
      found="$(value_of "$key" "$name")"
    fi
    if [ "$found" != "$type|$data" ]; then
      echo "FAIL ($what): $key value '${name:-(default)}': expected $type '$data', found '${found:-nothing}'" >&2
      failures=$((failures + 1))
    fi
  done <<<"$table"
  while IFS='|' read -r key name type data; do
    [ -n "$key" ] || continue
    found="$(value_of "$key" "$name")"
    if [ -n "$found" ]; then
      echo "FAIL ($what): $key value '${name:-(default)}' was written: '$found'" >&2
      failures=$((failures + 1))
    fi
  done <<<"$absent"
  if ((failures)); then
    return 1
  fi
  echo "registration ($what): $(wc -l <<<"$table") values as expected${absent:+, $(wc -l <<<"$absent") left out}"
}

snapshot() {
  local key
  for key in "${own_keys[@]}"; do wine reg query "$key" /s 2>&1 | tr -d '\r'; done
  wine reg query 'HKLM\SOFTWARE\RegisteredApplications' /v VormelParcelon 2>&1 | tr -d '\r'
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Changes the registry with Wine's reg. A change made while the prefix's server
# ends or starts has failed once without a word (seen in CI): tried three times.
wine_reg() {
  local try
  for try in 1 2 3; do
    wine reg "$@" >/dev/null 2>&1 </dev/null && return 0
    sleep 1
  done
  fail "wine reg $* failed three times"
}

# Waits for the process PID; on an X display, a window named Parcelon shown
# meanwhile fails the check (the registration opens none).
watch_until_ended() {
  while kill -0 "$1" 2>/dev/null; do
    if [ -n "${DISPLAY:-}" ] && xdotool search --onlyvisible --name Parcelon >/dev/null 2>&1; then
      fail "a window was shown during the registration"
    fi
    sleep 0.1
  done
}

run() {
  local status=0 pid
  wine "$program" "$@" </dev/null &
  pid=$!
  watch_until_ended "$pid"
  wait "$pid" || status=$?
  ((status == 0)) || fail "$program $* ended with status $status"
}

# Waits until every program of the prefix has ended.
wait_for_all() {
  local pid
  wineserver --wait &
  pid=$!
  watch_until_ended "$pid"
  wait "$pid"
}

case "$mode" in
  present)
    check_values "installed"
    exit 0 ;;
  absent)
    left="$(snapshot | grep -E '^ +[^ ]' || true)"
    [ -z "$left" ] || fail "values of the registration are left:"$'\n'"$left"
    echo "registration: none of its values is left"
    exit 0 ;;
esac

remove_registration
[ -z "$(values_of 'HKCR\VormelParcelon.001')" ] || { echo "FAIL: the old entries were not removed" >&2; exit 1; }

# The first copy ends at once; the elevated one it starts has ended when the
# prefix's server has.
run /register
wait_for_all
check_values "/register"

remove_registration
started=$(date +%s%N)
run /adminoption
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
check_values "/adminoption"
# The routine waits 2 s after telling the shell, before it returns.
if ((elapsed_ms < 2000)); then
  echo "FAIL: /adminoption returned after $elapsed_ms ms, before its 2 s wait" >&2
  exit 1
fi

before="$(snapshot)"
run /adminoption
if [ "$(snapshot)" != "$before" ]; then
  echo "FAIL: a second /adminoption changed the entries:" >&2
  diff <(echo "$before") <(snapshot) >&2 || true
  exit 1
fi
echo "registration: a second run leaves the entries as they were"

# Before version 6 (Wine made to report Windows XP x64, 5.2), "/register"
# registers in the process it was started in, without the machine-wide
# capability entries (the HKLM values).
wine_reg add 'HKCU\Software\Wine' /v Version /d winxp64 /f
remove_registration
run /register
check_values "/register before version 6" "$(grep -v '^HKLM' <<<"$expected")" "$(grep '^HKLM' <<<"$expected")"
wine_reg delete 'HKCU\Software\Wine' /v Version /f
