#!/usr/bin/env bash
# Instructions for one whole piped dialogue, start-up and exit included,
# counted by callgrind: okmiar against the minimal C program.
# Usage: bench/callgrind.sh [build-dir]   (default: build)
set -euo pipefail
build=${1:-build}
input=$'1460\n1000\n100\n'

instructions() {
    local log
    log=$(mktemp)
    printf '%s' "$input" | valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        --log-file="$log" "$1" > /dev/null
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
    rm -f "$log"
}

program=$(instructions "$build/okmiar")
floor=$(instructions "$build/bench/minimal_dialogue")
echo "okmiar:           $program instructions"
echo "minimal C, stdio: $floor instructions"
awk -v a="$program" -v b="$floor" 'BEGIN { printf "ratio:            %.2fx\n", a / b }'
