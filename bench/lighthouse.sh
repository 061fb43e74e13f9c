#!/usr/bin/env bash
# The page's Lighthouse scores, with the Lighthouse that tests/web pins
# (scripts/install-deps installs it) and Debian's chromium: the page is
# served alone on 127.0.0.1 and measured RUNS times (3 unless told) with the
# mobile preset (a mid-range phone: 4x slower CPU, slow 4G) and the desktop
# one. Prints each run's four category scores, total blocking time and
# cumulative layout shift, and the median of each preset.
#
# Usage: bash bench/lighthouse.sh build/web/okmiar.html [RUNS]
set -euo pipefail

page=$(realpath "$1")
runs=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
lighthouse="$root/tests/web/node_modules/.bin/lighthouse"
[ -x "$lighthouse" ] || { echo "no Lighthouse in tests/web/node_modules: run scripts/install-deps" >&2; exit 1; }

folder=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server"; rm -rf "$folder"' EXIT
cp "$page" "$folder/okmiar.html"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$folder" "$port" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

# The flags of tests/web/browsers.py: chromium fetches nothing of its own.
flags="--headless=new --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking"
flags+=" --disable-component-update --disable-sync"
for preset in mobile desktop; do
    for run in $(seq "$runs"); do
        CHROME_PATH=/usr/bin/chromium "$lighthouse" "http://127.0.0.1:$port/okmiar.html" --quiet \
            $([ "$preset" = desktop ] && echo --preset=desktop) --chrome-flags="$flags" \
            --output=json --output-path="$folder/$preset-$run.json"
    done
done

# One line a run, then the medians.
node - "$folder" "$runs" <<'EOF'
const [folder, runs] = process.argv.slice(2);
const fs = require("fs");
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const categories = ["performance", "accessibility", "best-practices", "seo"];
const line = (name, r) =>
  `${name.padEnd(16)} ${categories.map((c) => `${c} ${r[c]}`).join(", ")}; TBT ${r.tbt} ms, CLS ${r.cls.toFixed(3)}`;
for (const preset of ["mobile", "desktop"]) {
  const results = [];
  for (let run = 1; run <= Number(runs); run++) {
    const report = JSON.parse(fs.readFileSync(`${folder}/${preset}-${run}.json`, "utf8"));
    const r = Object.fromEntries(categories.map((c) => [c, Math.round(report.categories[c].score * 100)]));
    r.tbt = Math.round(report.audits["total-blocking-time"].numericValue);
    r.cls = report.audits["cumulative-layout-shift"].numericValue;
    results.push(r);
    console.log(line(`${preset} ${run}`, r));
  }
  const medians = Object.fromEntries(Object.keys(results[0]).map((k) => [k, median(results.map((r) => r[k]))]));
  console.log(line(`${preset} median`, medians));
}
EOF
