#!/usr/bin/env bash
# The RPMs as scripts/release makes them: okmiar.spec's version and changelog
# against the project's, rpmlint on the source and the x86_64 package, the
# package installed into a throwaway root with a database of its own, its
# files against the .deb's, its program through the whole dialogue and in a
# terminal, the glibc and libstdc++ it needs (which the README names), and
# the source RPM rebuilt with the page compiled from the sources, which must
# give the same page.
# Usage: tests/rpm_test.sh [FOLDER]   (build/release by default)
set -u
source=$(cd "$(dirname "$0")/.." && pwd)
release=$(realpath "${1:-$source/build/release}")
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -SVersion)
srpm=$release/okmiar-$version-1.src.rpm
rpm=$release/okmiar-$version-1.x86_64.rpm
deb=$release/okmiar_${version}_amd64.deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$source/tests/checks.sh"
skipped=0

# One version and one history: okmiar.spec's, the project's and the
# changelog's latest entry (its version and its day).
package_version() { [ "$(rpm -qp --qf '%{VERSION}' "$srpm")" = "$version" ]; }
check "okmiar.spec's version is the project's, $version" package_version
latest_entry() {
    local day want got
    day=$(date -u -d "$(dpkg-parsechangelog -l "$source/debian/changelog" -SDate)" '+%a %b %d %Y')
    want="* $day $(dpkg-parsechangelog -l "$source/debian/changelog" -SMaintainer) - $version-1"
    got=$(rpm -qp --changelog "$srpm" | head -1)
    [ "$got" = "$want" ] || { echo "%changelog: $got; debian/changelog: $want"; return 1; }
}
check "okmiar.spec's latest %changelog entry is debian/changelog's" latest_entry

# rpmlint with Fedora's settings: no error, and only the warnings that
# docs/packages.md names with their reasons.
lint() {
    local out unexpected
    out=$(rpmlint -c "$source/packaging/rpm/rpmlint.toml" "$srpm" "$rpm" 2>&1)
    grep -q ' 0 errors' <<< "$out" || { printf '%s\n' "$out"; return 1; }
    unexpected=$(grep ': W: ' <<< "$out" | grep -vE \
        ': W: (no-url-tag|invalid-url Source0: okmiar_[^ ]*\.tar\.xz|no-manual-page-for-binary okmiar|desktopfile-without-binary /usr/share/applications/org\.example\.okmiar\.page\.desktop xdg-open)$')
    [ -z "$unexpected" ] || { printf 'not named in docs/packages.md:\n%s\n' "$unexpected"; return 1; }
}
check "rpmlint: no error, and only the named warnings" lint

# Installed as a user's rpm would install it, into a root of its own; the
# root has no glibc package, so its dependencies are left to the test below.
root=$work/root
installs() {
    rpm --root "$root" --initdb &&
        rpm --root "$root" --nodeps -i "$rpm" &&
        rpm --root "$root" -q okmiar &&
        rpm --root "$root" -V --nodeps okmiar
}
if [ "$(id -u)" -eq 0 ]; then
    check "rpm -i into a throwaway root, and rpm -V" installs
else
    # rpm gives installed files to root; without root, the files are
    # unpacked where it would put them.
    skipped=$((skipped + 1)); echo "skipped: rpm -i into a throwaway root (it needs root)"
    mkdir -p "$root" && (cd "$root" && rpm2cpio "$rpm" | cpio -idm --quiet)
fi

# The same files as the .deb, but for each system's own: the RPM's licence
# and README where the .deb has Debian's copyright, changelog and lintian
# overrides; the man pages gzipped in both. Every file they share is the
# same, the man pages once unpacked, but the program, which each builds
# with its own system's flags.
rpm_files() { rpm -qlp "$rpm" | while read -r f; do [ -d "$root$f" ] || echo "${f#/}"; done | grep -v '^usr/lib/\.build-id/' | sort; }
deb_files() { dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort; }
mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
same_files() {
    diff <(rpm_files | grep -vxE 'usr/share/(doc/okmiar/README\.md|licenses/okmiar/LICENSE)') \
         <(deb_files | grep -vxE 'usr/share/(doc/okmiar/(copyright|changelog\.gz)|lintian/overrides/okmiar)')
}
check "the RPM's files are the .deb's" same_files
same_contents() {
    local f status=0
    while read -r f; do
        case $f in
            usr/bin/okmiar) ;;
            *.gz) cmp <(zcat "$root/$f") <(zcat "$work/deb/$f") || status=1 ;;
            *) cmp "$root/$f" "$work/deb/$f" || status=1 ;;
        esac
    done < <(comm -12 <(rpm_files) <(deb_files))
    return $status
}
check "every file they share is the same (the page byte for byte)" same_contents
license_is() { cmp "$root/usr/share/licenses/okmiar/LICENSE" "$source/LICENSE"; }
check "the licence is the project's LICENSE" license_is

# The whole dialogue for 1460, 1000 and 100, byte for byte, as the Debian
# package's autopkgtest runs it, and the program in a tmux pane.
dialogue() { (cd "$source" && PATH=$root/usr/bin:$PATH bash debian/tests/dialogue); }
check "the installed program's whole dialogue (debian/tests/dialogue)" dialogue
if command -v tmux > /dev/null; then
    check "the installed program in a terminal (tests/terminal_test.sh)" bash "$source/tests/terminal_test.sh" "$root/usr/bin/okmiar"
else
    skipped=$((skipped + 1)); echo "skipped: the installed program in a terminal (no tmux)"
fi

# What the binary needs of the system: glibc 2.34 and libstdc++'s
# GLIBCXX_3.4.29 (GCC 11) at most, which is what the README promises, and
# besides the libraries only the icon theme that owns the icons' folders.
needs() {
    local requires glibc glibcxx
    requires=$(rpm -qp --requires "$rpm")
    glibc=$(grep -o 'GLIBC_[0-9.]*' <<< "$requires" | sort -V | tail -1)
    glibcxx=$(grep -o 'GLIBCXX_[0-9.]*' <<< "$requires" | sort -V | tail -1)
    echo "needs $glibc and $glibcxx"
    [ "$(printf '%s\n' "$glibc" GLIBC_2.34 | sort -V | tail -1)" = GLIBC_2.34 ] &&
        [ "$(printf '%s\n' "$glibcxx" GLIBCXX_3.4.29 | sort -V | tail -1)" = GLIBCXX_3.4.29 ] &&
        ! grep -vE '^(libc\.so\.6|libm\.so\.6|libgcc_s\.so\.1|libstdc\+\+\.so\.6|rtld\(GNU_HASH\)|rpmlib\(|hicolor-icon-theme$)' <<< "$requires"
}
check "it needs glibc 2.34 and GCC 11's libstdc++ at most, and nothing else" needs

# The source RPM holds all it builds from: rebuilt as it is, with the page
# compiled from the sources (--with web), it gives the same page as the one
# it carries, which is the release's.
rebuilt() {
    rpmbuild --load "$source/packaging/rpm/macros.fedora" --define "_topdir $work/rpmbuild" --nodeps --nocheck \
        --with web --rebuild "$srpm" > "$work/rebuild.log" 2>&1 || { tail -30 "$work/rebuild.log"; return 1; }
    cmp <(rpm2cpio "$work/rpmbuild/RPMS/x86_64/okmiar-$version-1.x86_64.rpm" | cpio -i --quiet --to-stdout ./usr/share/okmiar/okmiar.html) \
        "$release/okmiar.html"
}
if command -v wasm-opt > /dev/null && command -v esbuild > /dev/null; then
    check "the source RPM rebuilt --with web gives the release's page" rebuilt
else
    skipped=$((skipped + 1)); echo "skipped: the source RPM rebuilt --with web (no wasm-opt or esbuild)"
fi

echo "rpm: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
