#!/usr/bin/env bash
# What the page weighs as sent (gzip -9n, as docs/page.md measures it)
# stays at most 40 KiB, and the README's figures for it ("about 93 kB,
# 34 kB as sent") are within 2 kB of the page as built: close enough for
# "about" while other changes move it, never stale as "47 kB" was.
# Usage: tests/web/size_test.sh okmiar.html README.md
set -euo pipefail
page=$1 readme=$2
file=$(wc -c < "$page")
sent=$(gzip -9n < "$page" | wc -c)
failed=0
if [ "$sent" -gt 40960 ]; then
    echo "FAIL: the page is $sent bytes as sent, more than 40 KiB"
    failed=1
fi
figures=$(grep -o 'about [0-9]* kB, [0-9]* kB as sent' "$readme" || true)
if [ "$(printf '%s\n' "$figures" | grep -c .)" -eq 0 ]; then
    echo "FAIL: $readme gives no \"about N kB, M kB as sent\" for the page"
    exit 1
fi
while read -r _ said_file _ said_sent _; do
    for pair in "$said_file $file file" "$said_sent $sent as sent"; do
        set -- $pair
        if [ $(( $1 * 1000 - $2 )) -gt 2000 ] || [ $(( $2 - $1 * 1000 )) -gt 2000 ]; then
            echo "FAIL: $readme says $1 kB for the page's ${*:3}, which is $2 bytes"
            failed=1
        fi
    done
done <<< "$figures"
[ "$failed" -eq 0 ] && echo "ok: the page, $file bytes, $sent as sent; the README's figures within 2 kB"
exit "$failed"
