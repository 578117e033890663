#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Every source, script and build file of the tree carries its licence lines;
# and on a small tree of each kind, the check names the files without them,
# the adding script gives each the lines its kind takes (what must stay first
# stays first), and a second run changes nothing.
#   licence_headers_test.sh SOURCE_ROOT
set -uo pipefail
root=$1
check=$root/scripts/check-licence-headers.sh
add=$root/scripts/add-licence-headers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail()
{
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

report=$("$check" "$root" 2>&1) || fail "the tree: $report"

# file | its first line | the first lines it must have after the adding, parted by ~
copyright='Copyright 2026 The Parcelon developers'
cases=(
    "a/Thing.cpp|#include \"a/Thing.h\"|// SPDX-License-Identifier: GPL-3.0-or-later~// $copyright~~#include \"a/Thing.h\""
    "a/Thing.h|#pragma once|// SPDX-License-Identifier: GPL-3.0-or-later~// $copyright~~#pragma once"
    "a/Icon.h.in|#pragma once|// SPDX-License-Identifier: GPL-3.0-or-later~// $copyright~~#pragma once"
    "a/CMakeLists.txt|# The library|# SPDX-License-Identifier: GPL-3.0-or-later~# $copyright~~# The library"
    "a/Env.cmake|set(X 1)|# SPDX-License-Identifier: GPL-3.0-or-later~# $copyright~~set(X 1)"
    "s/run.sh|#!/usr/bin/env bash|#!/usr/bin/env bash~# SPDX-License-Identifier: GPL-3.0-or-later~# $copyright~"
    ".ci/run|#!/usr/bin/env bash|#!/usr/bin/env bash~# SPDX-License-Identifier: GPL-3.0-or-later~# $copyright~"
    "t/check.py|\"\"\"What it checks.|# SPDX-License-Identifier: GPL-3.0-or-later~# $copyright~~\"\"\"What it checks."
    "s/tool|#!/bin/sh|#!/bin/sh~# SPDX-License-Identifier: GPL-3.0-or-later~# $copyright~"
    "p/x.bash-completion|# completion   -*- shell-script -*-|# completion   -*- shell-script -*-~# SPDX-License-Identifier: GPL-3.0-or-later~# $copyright~"
    "p/x.nsi|Unicode true|; SPDX-License-Identifier: GPL-3.0-or-later~; $copyright~~Unicode true"
    "p/x.1.in|.TH X 1|.\\\" SPDX-License-Identifier: GPL-3.0-or-later~.\\\" $copyright~.TH X 1"
    "p/x.metainfo.xml|<?xml version=\"1.0\"?>|<?xml version=\"1.0\"?>~<!-- SPDX-License-Identifier: FSFAP -->~<!-- $copyright -->~"
)
tree=$work/tree
mkdir -p "$tree"
git -C "$tree" init -q
for row in "${cases[@]}"; do
    IFS='|' read -r file first _ <<<"$row"
    mkdir -p "$(dirname "$tree/$file")"
    printf '%s\nbody\n' "$first" >"$tree/$file"
done
chmod +x "$tree/s/run.sh"
# Not of the kinds: left alone.
printf 'plain text\n' >"$tree/notes.txt"
git -C "$tree" add -A

report=$("$check" "$tree" 2>&1) && fail "the check passes a tree without licence lines"
for row in "${cases[@]}"; do
    file=${row%%|*}
    grep -q "^$file: " <<<"$report" || fail "the check does not name $file: $report"
done
grep -q '^notes.txt' <<<"$report" && fail "the check names notes.txt"

"$add" "$tree" >/dev/null || fail "add-licence-headers.sh failed"
for row in "${cases[@]}"; do
    IFS='|' read -r file first expected <<<"$row"
    IFS='~' read -ra lines <<<"$expected"
    actual=$(head -n ${#lines[@]} "$tree/$file")
    wanted=$(printf '%s\n' "${lines[@]}")
    [ "$actual" = "$wanted" ] || fail "$file begins"$'\n'"$actual"$'\n'"instead of"$'\n'"$wanted"
    [ "$(tail -n 1 "$tree/$file")" = body ] || fail "$file lost its body"
done
[ -x "$tree/s/run.sh" ] || fail "s/run.sh is no longer executable"
report=$("$check" "$tree" 2>&1) || fail "the check fails after the adding: $report"
git -C "$tree" add -A
[ -z "$("$add" "$tree")" ] || fail "a second run changes files"
git -C "$tree" diff --quiet || fail "a second run changes files: $(git -C "$tree" diff --stat)"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "every source, script and build file carries its licence lines; the scripts check and add them for each of ${#cases[@]} kinds"
