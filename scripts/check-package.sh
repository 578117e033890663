#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Checks a package built by scripts/package.sh: lintian, then a real install
# on this machine (root, or through sudo) and its removal.
#   scripts/check-package.sh parcelon_VERSION_ARCH.deb
#
# The install test replaces a parcelon package left by an earlier run, checks
# that the files land where the freedesktop standards put them and that
# a desktop without a session (xdg-mime, gio, man, bash) finds them, then
# purges the package and checks that nothing of it is left.
set -euo pipefail
deb=$(realpath "$1")
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

failures=0
fail()
{
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}
expect_equal() # what, expected, actual
{
    [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

# --- lintian: no error or warning (its notes are listed for the reader)
echo "lintian $(basename "$deb")"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian reports errors or warnings"

package=$(dpkg-deb --field "$deb" Package)
version=$(dpkg-deb --field "$deb" Version)
desktop_id=vormelparcelon
part_type=application/x-vormelparcelon-001
share=/usr/share

installed() { dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null | grep -qvx 'not-installed'; }
purge() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" dpkg --purge "$package" >/dev/null; }

home=$(mktemp -d)
cleanup()
{
    installed && purge
    rm -rf "$home"
}
trap cleanup EXIT

# A session-less desktop user: no display, bus or desktop name, default XDG folders.
as_user() { env -i HOME="$home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@"; }
# The desktop's files and caches that name the package's entry, type or icon.
mentions() { grep -rlsE "$desktop_id|org\.parcelon\." $share/applications $share/mime $share/icons/hicolor $share/metainfo | sort || true; }

# --- a clean start, whatever an earlier run left behind
if installed; then
    echo "removing the $package package left by an earlier run"
    purge
fi
before=$(mentions)

echo "installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes "${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
mapfile -t package_files < <(dpkg-query --listfiles "$package" | while read -r path; do [ -d "$path" ] || echo "$path"; done)

# --- the files where freedesktop (and Debian) put them
for file in /usr/bin/parcelon /usr/bin/parcelon-cli; do
    [ -x "$file" ] || fail "$file is not installed as a program"
done
expected_files=(
    $share/applications/$desktop_id.desktop
    $share/mime/packages/$desktop_id.xml
    $share/icons/hicolor/scalable/apps/$desktop_id.svg
    $share/metainfo/org.parcelon.Parcelon.metainfo.xml
    $share/man/man1/parcelon.1.gz
    $share/man/man1/parcelon-cli.1.gz
    $share/bash-completion/completions/parcelon-cli
    $share/zsh/vendor-completions/_parcelon-cli
    $share/fish/vendor_completions.d/parcelon-cli.fish
    $share/doc/$package/copyright
    $share/doc/$package/changelog.gz
)
for size in 16 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x$size/apps/$desktop_id.png
    expected_files+=("$png")
    [[ $(file "$png") == *"PNG image data, $size x $size,"* ]] || fail "$png is not a $size x $size PNG"
done
for file in "${expected_files[@]}"; do
    [ -f "$file" ] || fail "$file is missing"
done
grep -qx "Exec=\"/usr/bin/parcelon\" %f" $share/applications/$desktop_id.desktop ||
    fail "the desktop entry does not start /usr/bin/parcelon"

# --- the triggers built the caches: a desktop without a session finds the type and its program
part=$home/movie.avi.001
printf 'no known format\n' >"$part"
expect_equal "xdg-mime query filetype" "$part_type" "$(as_user xdg-mime query filetype "$part")"
expect_equal "xdg-mime query default" "$desktop_id.desktop" "$(as_user xdg-mime query default $part_type)"
# (Read whole: grep -q would leave gio writing into a closed pipe.)
gio_answer=$(as_user gio mime $part_type)
grep -qF "Default application for “$part_type”: $desktop_id.desktop" <<<"$gio_answer" ||
    fail "gio does not name $desktop_id.desktop as the default for $part_type: $gio_answer"
expect_equal "man -w parcelon-cli" "$share/man/man1/parcelon-cli.1.gz" "$(as_user man -w parcelon-cli)"
expect_equal "man -w parcelon" "$share/man/man1/parcelon.1.gz" "$(as_user man -w parcelon)"
version_text=$(as_user parcelon-cli --version)
expect_equal "parcelon-cli --version" "parcelon-cli $version" "$(head -n 1 <<<"$version_text")"
grep -qxF "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>." <<<"$version_text" ||
    fail "parcelon-cli --version does not state the licence: $version_text"
expect_equal "the completion bash loads on demand" "complete -F _parcelon_cli parcelon-cli" \
    "$(as_user bash -c '. /usr/share/bash-completion/bash_completion && __load_completion parcelon-cli && complete -p parcelon-cli')"

# --- the licence: Debian's machine-readable copyright, GPL-3.0+ for every file
# but those it names, with the usual pointer to the system's copy of the GPL
copyright=$share/doc/$package/copyright
expect_equal "the copyright file's format" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$(head -n 1 "$copyright")"
expect_equal "the licence of Files: *" "GPL-3.0+" \
    "$(awk -v RS= '/(^|\n)Files: \*(\n|$)/' "$copyright" | sed -n 's/^License: //p')"
grep -qF '"/usr/share/common-licenses/GPL-3"' "$copyright" && [ -f /usr/share/common-licenses/GPL-3 ] ||
    fail "the copyright file does not point to /usr/share/common-licenses/GPL-3"
expect_equal "the metainfo's project licence" "GPL-3.0-or-later" \
    "$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' $share/metainfo/org.parcelon.Parcelon.metainfo.xml)"

# The installed program's own "/register" writes the very files the package
# installed (into a home of its own, which the look-ups above must not see).
registered=$home/registered
as_user XDG_DATA_HOME="$registered" XDG_CONFIG_HOME="$registered" QT_QPA_PLATFORM=offscreen parcelon /register ||
    fail "parcelon /register failed"
for file in applications/$desktop_id.desktop mime/packages/$desktop_id.xml icons/hicolor/scalable/apps/$desktop_id.svg; do
    cmp -s "$registered/$file" "$share/$file" || fail "/register wrote another $file than the package installed"
done

# --- removal: every file of the package goes, and the caches forget it
echo "purging $package"
purge
for file in "${package_files[@]}"; do
    [ ! -e "$file" ] || fail "$file is left after the purge"
done
installed && fail "dpkg still knows $package after the purge"
expect_equal "what mentions the package after the purge" "$before" "$(mentions)"
[ "$(as_user xdg-mime query filetype "$part")" != "$part_type" ] || fail "the MIME database still knows $part_type"

if ((failures)); then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "package checks: lintian, install, licence, desktop look-ups and purge passed"
