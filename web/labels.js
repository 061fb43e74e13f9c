// The chart's marks' labels laid out: one row each above the plot, each at
// its own line (beside it, or over it) and within the chart's width, and
// where each line is broken. No DOM: the chart draws what this gives, and
// node runs it.

// A line within 2 px of a label runs through it.
export const runsThrough = (label, x) => x >= label.left - 2 && x <= label.right + 2;

// A mark's line runs down through every row below its own, so a row's
// label should clear the lines of the rows above it. Of every order of the
// rows and place of the labels, the first that clears them all is taken,
// trying first the marks from left to right, labels on the right of their
// lines; where none does (a narrow chart), the one with the fewest
// crossings. Each mark is its line's x and its label's length; each label
// placed is its mark's index, its row, its left and right, and its line's x.
export function layOutLabels(marks, width) {
  const gap = 3;
  const orders = (items) => (items.length <= 1 ? [items]
    : items.flatMap((item, i) => orders([...items.slice(0, i), ...items.slice(i + 1)]).map((rest) => [item, ...rest])));
  const places = [(x) => x + gap, (x, length) => x - gap - length,
    (x, length) => Math.max(0, Math.min(width - length, x - length / 2))];
  const byX = [...marks.keys()].sort((a, b) => marks[a].x - marks[b].x);
  let best = null;
  for (const order of orders(byX))
    for (let choice = 0; choice < places.length ** order.length; ++choice) {
      const placed = order.map((index, row) => {
        const { x, length } = marks[index];
        const left = places[Math.floor(choice / places.length ** row) % places.length](x, length);
        return { index, row, left, right: left + length, x };
      });
      const crossings = placed.reduce((sum, label) => sum + 100 * (label.left < 0 || label.right > width)
        + placed.filter((above) => above.row < label.row && runsThrough(label, above.x)).length, 0);
      if (!best || crossings < best.crossings)
        best = { crossings, placed };
      if (crossings === 0)
        return placed;
    }
  return best.placed;
}

// A line's path from below its own label's row to the plot's foot, broken
// around each label below it that it would run through; rows are
// rowHeight apart, a label 20 high from its row's top.
export function linePath(placed, label, rowHeight, foot) {
  let d = `M${label.x} ${rowHeight * label.row + 20}`;
  for (const other of placed)
    if (other.row > label.row && runsThrough(other, label.x))
      d += `V${rowHeight * other.row}M${label.x} ${rowHeight * other.row + 20}`;
  return `${d}V${foot}`;
}
