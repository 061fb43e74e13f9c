#!/usr/bin/env bash
# Builds the page again from a copy of the sources at another path and
# compares the two pages byte for byte.
# Usage: tests/web/reproducible_test.sh SOURCE_DIR PAGE
set -eu
source=$1 page=$2
other=$(mktemp -d /tmp/okmiar-elsewhere.XXXXXX)
trap 'rm -rf "$other"' EXIT

mkdir "$other/src"
cp -r "$source"/{CMakeLists.txt,cmake,src,web,res} "$other/src"
cmake -S "$other/src" -B "$other/build" -G Ninja -DOKMIAR_WEB=ON -DOKMIAR_TESTS=OFF \
    -DOKMIAR_BENCHMARKS=OFF > "$other/configure.log" || { cat "$other/configure.log"; exit 1; }
cmake --build "$other/build" --target web_page > "$other/build.log" || { cat "$other/build.log"; exit 1; }
cmp "$page" "$other/build/okmiar.html"
echo "the page built at $other is the same, $(wc -c < "$page") bytes"
