#!/usr/bin/env bash
# The Linux install and the Debian package: what cmake --install puts in
# place, the installed program, the desktop entry, the man pages, the
# package's fields and files, and lintian.
# Usage: tests/package_test.sh BUILD_DIR   (a build of the deb preset)
set -u
build=$1
deb=$build/okmiar_1.1.0.0_amd64.deb
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

passed=0 failed=0
check() { # name, command...
    local name=$1; shift
    if output=$("$@" 2>&1); then
        passed=$((passed + 1)); echo "ok: $name"
    else
        failed=$((failed + 1)); echo "FAIL: $name"; printf '%s\n' "$output" | sed 's/^/    /'
    fi
}
# Succeeds when the command succeeds and writes nothing at all.
silent() { local out; out=$("$@" 2>&1) && [ -z "$out" ] || { printf '%s\n' "$out"; return 1; }; }

installed=(
    usr/bin/okmiar
    usr/share/applications/okmiar.desktop
    usr/share/icons/hicolor/scalable/apps/okmiar.svg
    usr/share/icons/hicolor/16x16/apps/okmiar.png
    usr/share/icons/hicolor/48x48/apps/okmiar.png
    usr/share/icons/hicolor/256x256/apps/okmiar.png
    usr/share/man/man1/okmiar.1.gz
    usr/share/man/pl/man1/okmiar.1.gz
    usr/share/doc/okmiar/copyright
    usr/share/doc/okmiar/changelog.gz
    usr/share/okmiar/okmiar.html
)

DESTDIR=$root cmake --install "$build" --prefix /usr > /dev/null
for file in "${installed[@]}"; do
    check "installs $file" test -f "$root/$file"
done

run_installed() {
    local out
    out=$(printf '1460\n1000\n100\n' | "$root/usr/bin/okmiar") || return 1
    grep -q '^Twoje RWIN: 20440$' <<< "$out"
}
check "the installed program runs the dialogue" run_installed

check "desktop-file-validate" silent desktop-file-validate "$root/usr/share/applications/okmiar.desktop"
desktop_has() { grep -qxF "$1" "$root/usr/share/applications/okmiar.desktop"; }
for line in Terminal=true Name=OKMIAR Icon=okmiar 'Comment[pl]=Oblicza RWIN'; do
    check "desktop entry has $line" desktop_has "$line"
done

# As man-db renders them on a UTF-8 terminal: preconv (-k) for the Polish
# letters, every warning on.
render() { zcat "$1" | groff -k -man -ww -Tutf8 > /dev/null; }
check "English man page renders" silent render "$root/usr/share/man/man1/okmiar.1.gz"
check "Polish man page renders" silent render "$root/usr/share/man/pl/man1/okmiar.1.gz"
mentions_page() { zgrep -qF /usr/share/okmiar/okmiar.html "$1"; }
check "English man page names the web page" mentions_page "$root/usr/share/man/man1/okmiar.1.gz"
check "Polish man page names the web page" mentions_page "$root/usr/share/man/pl/man1/okmiar.1.gz"

field_is() { [ "$(dpkg-deb -f "$deb" "$1")" = "$2" ]; }
check "Package field" field_is Package okmiar
check "Version field" field_is Version 1.1.0.0
check "Architecture field" field_is Architecture amd64
check "Section field" field_is Section net
maintainer() { dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<]+ <[^@]+@[^>]+>$'; }
check "Maintainer field" maintainer
description() { [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ]; }
check "short and long description" description
depends() { dpkg-deb -f "$deb" Depends | grep -q 'libc6'; }
check "computed dependencies" depends

package_files() { dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort; }
expected_files() {
    printf '%s\n' "${installed[@]}"
    for size in 24 32 64 128; do echo "usr/share/icons/hicolor/${size}x${size}/apps/okmiar.png"; done
}
same_files() { diff <(package_files) <(expected_files | sort); }
check "package file list" same_files

check "lintian finds no error" lintian --fail-on error "$deb"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
