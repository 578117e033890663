#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Runs GNU coreutils' own md5sum tests against parcelon-cli md5: md5sum.pl,
# md5sum-newline.pl, md5sum-bsd.sh and md5sum-parallel.sh (lines of processes
# writing to one pipe at once never mix) from Debian's coreutils source, with
# coreutils' test harness and no coreutils build. The md5sum they call is
# parcelon-cli md5 under that name, nothing more: no option is mapped.
# The source's tests are cached once per coreutils version
# (${PARCELON_CACHE:-/var/cache/parcelon}), so a second run fetches nothing.
#
#   check-coreutils-md5sum.sh [PARCELON_CLI]     (default: build-test/cli/parcelon-cli)
#
# Every case of these files runs; none is left out.
set -euo pipefail
started=$SECONDS
cli="$(realpath "${1:-$(dirname "$0")/../build-test/cli/parcelon-cli}")"
[ -x "$cli" ] || { echo "no parcelon-cli at $cli" >&2; exit 1; }
tests=(tests/misc/md5sum.pl tests/misc/md5sum-newline.pl tests/misc/md5sum-bsd.sh tests/misc/md5sum-parallel.sh)

version="$(dpkg-query -W -f='${Version}' coreutils)"
cache_root="${PARCELON_CACHE:-/var/cache/parcelon}"
source="$cache_root/coreutils-$version-tests"
if [ ! -f "$source/.complete" ]; then
  work="$cache_root/coreutils-fetch-$version"
  rm -rf "$work" "$source"
  "$(dirname "$0")/fetch-debian-source.sh" coreutils "$version" "$work" "$work/coreutils"
  # The harness and the tests; the rest of coreutils is not needed.
  mkdir -p "$source"
  cp -r "$work/coreutils/tests" "$work/coreutils/init.cfg" "$source/"
  touch "$source/.complete"
  rm -rf "$work"
fi

# A tree laid out as coreutils' own, with the program under test in src/,
# where the shell tests' path_prepend_ ./src looks; the perl tests find it on PATH.
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
cp -r "$source/tests" "$source/init.cfg" "$run/"
mkdir "$run/src"
# exec -a sets the name the program is called by, which its messages name.
printf '#!/bin/bash\nexec -a md5sum %q md5 "$@"\n' "$cli" >"$run/src/md5sum"
chmod +x "$run/src/md5sum"

passed=0 failed=0
for test in "${tests[@]}"; do
  log="$run/$(basename "$test").log"
  # The environment coreutils' tests/local.mk gives every test, fd 9 included.
  status=0
  (
    cd "$run"
    . tests/lang-default
    . tests/envvar-check
    export srcdir=. top_srcdir=. abs_srcdir="$run" abs_top_srcdir="$run" abs_top_builddir="$run" \
      built_programs=md5sum fail=0 VERSION="$version" PATH="$run/src:$PATH" PERL=perl SHELL=/bin/bash
    case $test in
      # VERBOSE names each case as it runs, for the count below.
      *.pl) VERBOSE=yes perl -w -I tests -MCuSkip -MCoreutils -M"CuTmpdir qw($test)" "$test" 9>&2 ;;
      *.sh) bash "$test" 9>&2 ;;
    esac
  ) >"$log" 2>&1 || status=$?
  if [[ $test == *.pl ]]; then
    cases=$(grep -c '^[^ ]*\.\.\.$' "$log" || true)
    failures=$(grep -c '^md5sum.*: test .* failed' "$log" || true)
  else
    cases=1
    failures=$((status != 0))
  fi
  # Skipped (77) or broken without a case failing: a failure all the same.
  if ((status != 0 && failures == 0)); then
    failures=1
  fi
  passed=$((passed + cases - failures))
  failed=$((failed + failures))
  if ((status == 0)); then
    echo "$test: $cases of $cases passed"
  else
    echo "$test: $failures of $cases failed (status $status):"
    sed 's/^/  /' "$log"
  fi
done
echo "coreutils md5sum tests: $passed passed, $failed failed in $((SECONDS - started)) s"
((failed == 0))
