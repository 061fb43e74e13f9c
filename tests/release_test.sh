#!/usr/bin/env bash
# The release folder as scripts/release leaves it: exactly the published
# files, SHA256SUMS over all of them, a source package that unpacks, and
# Windows zips that hold the right program for their name with texts a
# Windows user reads.
# Usage: tests/release_test.sh [FOLDER]   (build/release by default)
set -u
source=$(cd "$(dirname "$0")/.." && pwd)
release=$(realpath "${1:-$source/build/release}")
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -SVersion)
epoch=$(dpkg-parsechangelog -l "$source/debian/changelog" -STimestamp)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

. "$source/tests/checks.sh"

expected_files() {
    printf '%s\n' SHA256SUMS okmiar.html "okmiar_$version.dsc" "okmiar_$version.tar.xz" \
        "okmiar_${version}_amd64.deb" "okmiar_${version}_arm64.deb" \
        "okmiar-$version-1.src.rpm" "okmiar-$version-1.x86_64.rpm" \
        "okmiar-$version-win32.zip" "okmiar-$version-win64.zip" | LC_ALL=C sort
}
same_files() { diff <(cd "$release" && LC_ALL=C ls) <(expected_files); }
check "the release holds the published files and nothing else" same_files
summed() { diff <(awk '{print $2}' "$release/SHA256SUMS") <(expected_files | grep -vx SHA256SUMS); }
check "SHA256SUMS names every other file" summed
check "sha256sum -c SHA256SUMS" bash -c 'cd "$1" && sha256sum --strict -c SHA256SUMS' sh "$release"

unpacks() {
    (cd "$root" && dpkg-source -x "$release/okmiar_$version.dsc" source > /dev/null) &&
        [ -x "$root/source/debian/rules" ] && [ -f "$root/source/CMakeLists.txt" ]
}
check "the source package unpacks with dpkg-source -x" unpacks

# dpkg-buildpackage in a checkout where the tests have run: its build
# folders and tests/web/node_modules stay out of the source package, which
# holds the repository's files and nothing else (but .gitignore, which
# dpkg-source's own list leaves out).
source_package_is_clean() {
    local tree=$root/clean/okmiar-$version
    mkdir -p "$tree"
    git -C "$source" ls-files -z | (cd "$source" && xargs -0 cp --parents -t "$tree")
    mkdir -p "$tree/build/default" "$tree/obj-x86_64-linux-gnu" "$tree/tests/web/node_modules/axe-core"
    touch "$tree/build/default/CMakeCache.txt" "$tree/obj-x86_64-linux-gnu/Makefile" \
        "$tree/tests/web/node_modules/axe-core/axe.js"
    (cd "$tree" && dpkg-source -b . > /dev/null) &&
        diff <(tar -tJf "$root/clean/okmiar_$version.tar.xz" | grep -v '/$' | sed "s|^okmiar-$version/||" | LC_ALL=C sort) \
             <(git -C "$source" ls-files | grep -v '^\.gitignore$' | LC_ALL=C sort)
}
if git -C "$source" rev-parse --git-dir > /dev/null 2>&1; then
    check "a built checkout's source package holds the repository's files alone" source_package_is_clean
else
    echo "skipped: a built checkout's source package (the source is not a git checkout)"
fi

# Each zip: its three files in a fixed order with no extra fields, every
# one stamped with the changelog's date; the program for its name (a PE
# header's machine: 0x14c for i386, 0x8664 for x86-64); README.txt and
# LICENSE.txt with CR LF at every line end; README.txt in UTF-8 with a
# byte order mark, in Polish and in English, with the Windows advice.
zip_is() { # zip machine
    python3 - "$release/$1" "$2" "$epoch" <<'EOF'
import struct, sys, time, zipfile
path, machine, epoch = sys.argv[1], int(sys.argv[2], 16), int(sys.argv[3])
archive = zipfile.ZipFile(path)
infos = archive.infolist()
problems = []
names = [info.filename for info in infos]
if names != ["LICENSE.txt", "README.txt", "okmiar.exe"]:
    problems.append(f"members {names}")
stamp = time.gmtime(epoch)[:6]
for info in infos:
    if info.date_time != stamp:
        problems.append(f"{info.filename} dated {info.date_time}, not {stamp}")
    if info.extra:
        problems.append(f"{info.filename} has extra fields")
program = archive.read("okmiar.exe")
header = struct.unpack_from("<I", program, 0x3C)[0]
if program[header:header + 4] != b"PE\0\0" or struct.unpack_from("<H", program, header + 4)[0] != machine:
    problems.append(f"okmiar.exe is not a PE program for machine {machine:#x}")
for name in ["README.txt", "LICENSE.txt"]:
    text = archive.read(name)
    if text.count(b"\n") != text.count(b"\r\n") or not text.endswith(b"\r\n"):
        problems.append(f"{name} has a line end without CR")
readme = archive.read("README.txt")
if not readme.startswith(b"\xef\xbb\xbf"):
    problems.append("README.txt has no byte order mark")
text = readme.decode("utf-8-sig")
for words in ["=== Po polsku ===", "=== In English ===", "Twoje RWIN: 20440",
              "netsh interface tcp set global autotuninglevel=normal", "TcpWindowSize", "okmiar.html"]:
    if words not in text:
        problems.append(f"README.txt does not say {words!r}")
# In each language the way back is followed by the default level's command,
# and experimental is for a bandwidth-delay product above normal's limit.
lines = [line.strip() for line in text.splitlines() if line.strip()]
for back, product in [("wróć do domyślnego poziomu:", "iloczyn"), ("go back to the default:", "bandwidth-delay product")]:
    after = [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.endswith(back)]
    if after != ["netsh interface tcp set global autotuninglevel=normal"]:
        problems.append(f"README.txt follows {back!r} with {after}")
    if product not in text:
        problems.append(f"README.txt does not say {product!r}")
if "@WINDOWS_ADVICE" in text:
    problems.append("README.txt holds a placeholder")
if b"MIT License" not in archive.read("LICENSE.txt"):
    problems.append("LICENSE.txt is not the MIT license")
print("\n".join(problems))
sys.exit(1 if problems else 0)
EOF
}
check "okmiar-$version-win32.zip" zip_is "okmiar-$version-win32.zip" 14c
check "okmiar-$version-win64.zip" zip_is "okmiar-$version-win64.zip" 8664

page_is_packaged() {
    cmp <(dpkg-deb --fsys-tarfile "$release/okmiar_${version}_amd64.deb" | tar -x -O ./usr/share/okmiar/okmiar.html) \
        "$release/okmiar.html"
}
check "okmiar.html is the packaged page" page_is_packaged

echo "release: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
