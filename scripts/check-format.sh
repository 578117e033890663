#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Names every C++ file of the tree whose layout differs from .clang-format's,
# as Debian 12's clang-format (14) lays it out; with --fix, rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
format="${CLANG_FORMAT:-clang-format}"
fix=false
[[ "${1:-}" == --fix ]] && fix=true

mapfile -t files < <(git ls-files '*.cpp' '*.h')
differing=()
for file in "${files[@]}"; do
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    differing+=("$file")
  fi
done

if [[ ${#differing[@]} -eq 0 ]]; then
  echo "check-format: ${#files[@]} files laid out as .clang-format says"
  exit 0
fi
if $fix; then
  "$format" --style=file -i "${differing[@]}"
  printf 'check-format: rewrote %s\n' "${differing[@]}"
  exit 0
fi
echo "check-format: these files differ from .clang-format's layout ($format --version: $("$format" --version | grep -o '[0-9][0-9.]*' | head -1)):" >&2
printf '  %s\n' "${differing[@]}" >&2
echo "check-format: scripts/check-format.sh --fix rewrites them" >&2
exit 1
