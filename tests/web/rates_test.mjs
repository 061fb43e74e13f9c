// The page's display-only rates (web/rates.js) at the edges of each model:
// the headers each link counts, CUBIC's two regions on both sides of their
// crossover, BBR's two thresholds, losses near 0 and 1, the loss a rate
// bears and the chart's rate axis. The module is the page's own.
// Usage: node rates_test.mjs web/rates.js
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

const r = await import(pathToFileURL(resolve(process.argv[2] ?? new URL("../../web/rates.js", import.meta.url).pathname)));

let failures = 0;
let checked = 0;
function check(name, got, want, tolerance = 1e-9) {
  checked += 1;
  const ok = typeof want === "number" && Number.isFinite(want)
    ? Math.abs(got - want) <= tolerance * Math.abs(want) : Object.is(got, want);
  if (!ok) {
    failures += 1;
    console.log(`FAIL: ${name}: got ${got}, want ${want}`);
  }
}

// 20 Mbit/s at 100 ms, MSS 1448: Linux's segments with time stamps, on
// Ethernet.
const link = { mss: 1448, rttSeconds: 0.1, linkBitsPerSecond: 20e6, timestamps: true, ethernet: true };
const at = (cc, loss, more = {}) => r.connectionRate({ ...link, cc, loss, ...more });

// The link's limit: payload over what each segment takes on the wire.
for (const [name, more, wire] of [
  ["IPv4, TCP, time stamps, Ethernet", {}, 1448 + 52 + 38],
  ["without time stamps", { timestamps: false }, 1448 + 40 + 38],
  ["not Ethernet", { ethernet: false }, 1448 + 52],
  ["neither", { timestamps: false, ethernet: false }, 1448 + 40],
  ["a 1-byte MSS, padded to Ethernet's least payload", { mss: 1, timestamps: false }, 46 + 38],
])
  check(`link limit, ${name}`, at("reno", 0, more).link, (20e6 * (more.mss ?? 1448)) / wire);

// No loss: every congestion control reaches the link, and its loss figure
// is no limit.
for (const cc of ["cubic", "bbr", "reno"]) {
  const rates = at(cc, 0);
  check(`${cc} without loss: low`, rates.low, rates.link);
  check(`${cc} without loss: high`, rates.high, rates.link);
  check(`${cc} without loss: loss`, rates.loss, Infinity);
}

// Reno: RFC 5348's equation worked out by hand for 1 % at 100 ms:
// 1448 x 8 / (0.1 sqrt(0.02/3) + 0.4 x 3 sqrt(0.03/8) x 0.01 x 1.0032).
check("Reno at 1 %", at("reno", 0.01).loss, 11584 / (0.1 * 0.0816496580927726 + 1.2 * 0.0612372435695795 * 0.01 * 1.0032));
check("Reno at 1 %: low = high", at("reno", 0.01).high, at("reno", 0.01).low);

// CUBIC: RFC 9438's constant, (0.4 x 3.7 / 1.2)^(1/4), in segments per
// round trip of one second at p = 1; its crossover with the AIMD window,
// 1.2333... x RTT^3 / 2.25; on its two sides, CUBIC's own window and then
// Reno's figure; and the link's limit at low loss.
check("CUBIC's constant", r.cubicRegionRate(1, 1, 1) / 8, 1.0538, 1e-4);
const crossover = r.cubicCrossoverLoss(0.1);
check("CUBIC's crossover at 100 ms", crossover, (1.48 / 1.2) * 0.001 / 2.25);
const below = crossover * 0.999;
const above = crossover * 1.001;
check("just below the crossover, CUBIC's own window", at("cubic", below).loss, r.cubicRegionRate(1448, 0.1, below));
check("just above it, Reno's figure", at("cubic", above).loss, at("reno", above).loss);
check("below it, CUBIC's own is the larger", at("cubic", below).loss > at("reno", below).loss, true);
check("CUBIC at 0.01 % reaches the link", at("cubic", 0.0001).low, at("cubic", 0.0001).link);
check("CUBIC at 0.01 %: its own window, 21.7 Mbit/s", at("cubic", 0.0001).loss, 21.708e6, 1e-3);

// BBR: within 2 % (BBRv3's threshold) the band runs from 85 % of the
// link's delivered share to all of it; past 2 % its low end backs off as
// CUBIC does; from 20 % (BBRv1's limit) so does its high end.
const delivered = (loss) => at("bbr", loss).link * (1 - loss);
for (const [loss, low, high] of [
  [1e-9, 0.85 * delivered(1e-9), delivered(1e-9)],
  [0.02, 0.85 * delivered(0.02), delivered(0.02)],
  [0.0200001, at("cubic", 0.0200001).low, delivered(0.0200001)],
  [0.1999999, at("cubic", 0.1999999).low, delivered(0.1999999)],
  [0.2, at("cubic", 0.2).low, at("cubic", 0.2).low],
]) {
  check(`BBR at ${loss}: low`, at("bbr", loss).low, low);
  check(`BBR at ${loss}: high`, at("bbr", loss).high, high);
}

// Losses near 0 and 1: finite, positive, and never more than the link.
for (const cc of ["cubic", "bbr", "reno"])
  for (const loss of [1e-300, 1e-12, 0.999999, 1]) {
    const rates = at(cc, loss);
    check(`${cc} at ${loss}: within the link`, rates.low >= 0 && rates.low <= rates.high && rates.high <= rates.link, true);
    check(`${cc} at ${loss}: a number`, Number.isFinite(rates.loss), true);
  }
check("CUBIC at 1e-12 reaches the link", at("cubic", 1e-12).low, at("cubic", 1e-12).link);
check("Reno at 100 %", at("reno", 1).loss, 11584 / (0.1 * Math.sqrt(2 / 3) + 1.2 * Math.sqrt(3 / 8) * 33));

// The loss a rate bears: at it the rate is reached, a little beyond it
// not; a rate above the link's limit bears none, a rate reached even at
// 100 % bears all of it.
for (const [cc, target] of [["cubic", 10e6], ["cubic", 2e6], ["reno", 10e6], ["bbr", 17e6], ["bbr", 15e6], ["bbr", 1e6]]) {
  const bearable = r.bearableLoss(target, { ...link, cc });
  for (const end of ["low", "high"]) {
    check(`${cc} ${target}: ${end} reached at its loss`, at(cc, bearable[end])[end] >= target, true);
    // (0: only without loss, where BBR's band is the link's limit alone.)
    if (bearable[end] > 0)
      check(`${cc} ${target}: ${end} not reached beyond it`, at(cc, bearable[end] * 1.000001)[end] < target, true);
  }
}
check("a rate above the link bears no loss", r.bearableLoss(19e6, { ...link, cc: "cubic" }).low, 0);
check("a rate reached at 100 % bears all", r.bearableLoss(1, { ...link, cc: "reno" }).low, 1);

check("a file of 1 GB at 20 Mbit/s", r.transferSeconds(1e9, 20e6), 400);

// The chart's rate axis: a decade above the link's limit at the top,
// however small the loss; below the lowest rate shown; ticks written alike.
for (const [name, loss, windowBytes, unit, first, last, powers] of [
  ["a loss of 1e-22", 1e-22, 65535, 1e6, -2, 2, false],
  ["a window of 1 KiB", 0, 1024, 1e6, -2, 2, false],
  ["100 % loss", 1, 65535, 1e6, -4, 2, true],
  ["in kbit/s", 0.01, 65535, 1024, 1, 5, true],
]) {
  const rates = r.pageRates({ ...link, cc: "cubic", loss }, windowBytes);
  const axis = r.rateAxis(rates, unit, 1024);
  check(`axis for ${name}: first decade`, axis.first, first);
  check(`axis for ${name}: last decade`, axis.last, last);
  check(`axis for ${name}: powers of ten`, axis.powers, powers);
  check(`axis for ${name}: the top tick`, axis.ticks[0], last);
}

console.log(`rates: ${checked} checks, ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
