// The chart's labels (web/labels.js) against the test's own layout: each
// label beside its line (3 px off) or centred over it within the chart, a
// row each, with the fewest crossings of any layout, where a line within
// 2 px of a label runs through it, and each line broken just around the
// labels it runs through. At the edges, and on charts of random marks.
// Usage: node labels_test.mjs web/labels.js
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

const { layOutLabels, linePath, runsThrough } = await import(
  pathToFileURL(resolve(process.argv[2] ?? new URL("../../web/labels.js", import.meta.url).pathname)));

let failures = 0;
let checked = 0;
function check(name, ok, detail) {
  checked += 1;
  if (!ok) {
    failures += 1;
    console.log(`FAIL: ${name}: ${JSON.stringify(detail)}`);
  }
}

// 2 px from either end of a label, and a hundredth beyond.
const label = { left: 100, right: 150 };
for (const [x, through] of [[98, true], [97.99, false], [152, true], [152.01, false], [125, true]])
  check(`a line at ${x} by a label from 100 to 150`, runsThrough(label, x) === through, x);

// The test's own count of a layout's faults: a label beyond the chart 100,
// each line of a row above that runs within 2 px of a label 1.
const faults = (placed, width) => placed.reduce((sum, l) => sum + 100 * (l.left < -1e-9 || l.right > width + 1e-9)
  + placed.filter((above) => above.row < l.row && above.x >= l.left - 2 - 1e-9 && above.x <= l.right + 2 + 1e-9).length, 0);
// Each label's three places.
const placesOf = (x, length, width) => [x + 3, x - 3 - length, Math.max(0, Math.min(width - length, x - length / 2))];
function fewest(marks, width) {
  let best = Infinity;
  const rows = (left) => (left.length === 0 ? [[]] : left.flatMap((m, i) => rows(left.filter((_, j) => j !== i)).map((r) => [m, ...r])));
  for (const order of rows([...marks.keys()]))
    for (let choice = 0; choice < 3 ** marks.length; ++choice) {
      const placed = order.map((index, row) => {
        const left = placesOf(marks[index].x, marks[index].length, width)[Math.floor(choice / 3 ** row) % 3];
        return { index, row, left, right: left + marks[index].length, x: marks[index].x };
      });
      best = Math.min(best, faults(placed, width));
    }
  return best;
}

function checkLayout(name, marks, width) {
  const placed = layOutLabels(marks, width);
  const rows = placed.map((l) => l.row).sort((a, b) => a - b);
  const indexes = placed.map((l) => l.index).sort((a, b) => a - b);
  const beside = placed.every((l) => l.x === marks[l.index].x && Math.abs(l.right - l.left - marks[l.index].length) < 1e-9
    && placesOf(l.x, marks[l.index].length, width).some((at) => Math.abs(at - l.left) < 1e-9));
  check(`${name}: a row each, each label in one of its places`,
    rows.every((r, i) => r === i) && indexes.every((m, i) => m === i) && beside, placed);
  check(`${name}: the fewest faults of any layout`, faults(placed, width) === fewest(marks, width),
    [faults(placed, width), fewest(marks, width), placed]);
  // Each line from below its label to the foot, broken around each label
  // below its row within 2 px of it.
  for (const l of placed) {
    const below = placed.filter((o) => o.row > l.row && o.left - 2 <= l.x && l.x <= o.right + 2).sort((a, b) => a.row - b.row);
    const want = `M${l.x} ${18 * l.row + 20}${below.map((o) => `V${18 * o.row}M${l.x} ${18 * o.row + 20}`).join("")}V200`;
    check(`${name}: mark ${l.index}'s line`, linePath(placed, l, 18, 200) === want, [linePath(placed, l, 18, 200), want]);
  }
  return placed;
}

// Wide: left to right, each label on the right of its line.
const wide = checkLayout("two marks far apart", [{ x: 100, length: 50 }, { x: 300, length: 50 }], 1000);
check("two marks far apart: in order, on the right", wide.map((l) => [l.index, l.row, l.left]).join() === "0,0,103,1,1,303", wide);
// A label that would pass the chart's right edge goes on the left of its
// line; a centred one stays within 0 and the width.
const edge = checkLayout("a mark near the right edge", [{ x: 290, length: 50 }], 300);
check("a mark near the right edge: its label on the left", edge[0].left === 237, edge);
// Charts of random marks, narrow and wide (a fixed sequence).
let seed = 12345;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
for (let i = 0; i < 400; ++i) {
  const width = 200 + Math.floor(random() * 400);
  const marks = Array.from({ length: 2 + Math.floor(random() * 3) },
    () => ({ x: Math.round((64 + random() * (width - 70)) * 10) / 10, length: 60 + Math.floor(random() * 100) }));
  checkLayout(`random chart ${i}, ${width} px`, marks, width);
}

console.log(`labels: ${checked} checks, ${failures} failures`);
process.exit(failures ? 1 : 0);
