#!/usr/bin/env bash
# Builds every artifact twice, from two clones of the current commit at
# different paths, with other time zones and umasks, minutes apart, and
# compares them byte for byte. Names any file that differs, with
# diffoscope's summary where it is installed.
# Usage: tests/reproducible_test.sh   (from anywhere in the repository)
set -euo pipefail
repository=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
commit=$(git -C "$repository" rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each artifact as its own build makes it: the README's plain build, and
# the release (the source package, the packages for amd64 and arm64, the
# Windows zips, the page and SHA256SUMS). The package's tests are left out.
build_all() { # folder time-zone umask
    (
        cd "$1"
        export TZ=$2
        umask "$3"
        cmake -S . -B build -DOKMIAR_TESTS=OFF -DOKMIAR_BENCHMARKS=OFF
        cmake --build build -j2
        DEB_BUILD_OPTIONS=nocheck cmake --workflow --preset release
    ) > "$1.log" 2>&1 || { echo "the build in $1 failed:"; tail -30 "$1.log"; exit 1; }
}

first=$work/a/okmiar
second=$work/another-place/deeper/okmiar
for clone in "$first" "$second"; do
    git clone -q --no-hardlinks "$repository" "$clone"
    git -C "$clone" checkout -q "$commit"
done
echo "building $commit twice: $first and $second"
build_all "$first" UTC 022
build_all "$second" Asia/Tokyo 002

# Every file of the release, and any file that only one build made.
artifacts=(build/okmiar)
while read -r name; do artifacts+=("build/release/$name"); done < \
    <({ ls "$first/build/release"; ls "$second/build/release"; } | sort -u)
differing=0
for artifact in "${artifacts[@]}"; do
    if cmp -s "$first/$artifact" "$second/$artifact"; then
        echo "same: $artifact"
        continue
    fi
    echo "DIFFERS: $artifact"
    differing=$((differing + 1))
    if command -v diffoscope > /dev/null; then
        diffoscope --text - "$first/$artifact" "$second/$artifact" | head -60 || true
    fi
done
if [ "$differing" -ne 0 ]; then
    echo "reproducible: $differing of ${#artifacts[@]} artifacts differ"
    exit 1
fi
echo "reproducible: all ${#artifacts[@]} artifacts are byte-identical"
