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

// CUBIC: Linux's, against the link bench's medians (docs/link-bench.md,
// the loss study of 2026-12-17 20:51 UTC, the loss after the rate
// limiter): within 0.75 to 1.33 of each, at the run's round trip under
// load, as the bench gives it; RFC 9438's averages gave 0.68 of an earlier
// median at 0.1 % on 20 Mbit/s, and 0.66 of this one at 1 % on 10 Mbit/s
// at 250 ms.
const cubicAt = (mbit, rttSeconds, loss) => r.connectionRate({ cc: "cubic", mss: 1448, rttSeconds, loss,
  linkBitsPerSecond: (mbit * 1e6 * 1500) / 1514, timestamps: true, ethernet: false }).low;
for (const [mbit, rtt, loss, measured] of [
  [20, 0.124, 0.0001, 16.93e6], [20, 0.112, 0.001, 5.93e6], [20, 0.110, 0.01, 1.06e6],
  [100, 0.022, 0.0001, 53.11e6], [100, 0.023, 0.001, 19.15e6], [100, 0.026, 0.01, 5.41e6],
  [10, 0.363, 0.0001, 9.46e6], [10, 0.259, 0.001, 3.40e6], [10, 0.264, 0.01, 0.82e6],
]) {
  const ratio = cubicAt(mbit, rtt, loss) / measured;
  check(`CUBIC at ${mbit} Mbit/s, ${rtt} s, ${loss}: ${ratio.toFixed(2)} of the bench's`, ratio >= 0.75 && ratio <= 1.33, true);
}
// Its figure falls as the loss grows, at every round trip, as the loss a
// rate bears needs; its window never under an AIMD sender's of
// sqrt(1.5 / p) segments by more than the gaps' chance, about 10 %.
for (const rtt of [0.001, 0.02, 0.1, 0.25, 1]) {
  let last = Infinity;
  let rising = 0;
  let under = 0;
  for (let loss = 1e-9; loss < 0.1; loss *= 1.07) {
    const rate = r.cubicRate(1448, rtt, loss);
    rising += rate > last;
    under += rate < 0.9 * ((Math.sqrt(1.5 / loss) * 1448 * 8) / rtt);
    last = rate;
  }
  check(`CUBIC at ${rtt} s: falls as the loss grows`, rising, 0);
  check(`CUBIC at ${rtt} s: not under the AIMD window`, under, 0);
}
// Where K spans a thousand round trips (1 ms, 10^-6), the AIMD window
// holds it, and the coarse steps there must not lift it (steps of a
// round trip give 1.04 of it).
check("CUBIC at 1 ms, 10^-6: the AIMD window's", r.cubicRate(1448, 0.001, 1e-6) / ((Math.sqrt(1.5e6) * 11584) / 0.001) < 1.1, true);
check("CUBIC at 0.01 % reaches the link", at("cubic", 0.0001).low, at("cubic", 0.0001).link);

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
// Where every segment is lost, nothing arrives.
for (const cc of ["cubic", "bbr", "reno"])
  check(`${cc} at 100 %: nothing`, at(cc, 1).high + at(cc, 1).loss, 0);
// Where the equations stop describing a sender: beyond 3/32 for CUBIC,
// Reno and BBR's low end, beyond BBRv1's 20 % for its high end.
for (const [cc, loss, low, high] of [
  ["reno", 0.09375, true, true], ["reno", 0.094, false, false], ["cubic", 0.094, false, false],
  ["bbr", 0.094, false, true], ["bbr", 0.2, false, false], ["cubic", 1, false, false], ["bbr", 0, true, true],
]) {
  const { described } = at(cc, loss);
  check(`${cc} at ${loss}: described`, `${described.low} ${described.high}`, `${low} ${high}`);
}

// BBR never passes the link's own limit after headers, where CUBIC's
// figure does (20 Mbit/s at 1 ms), nor does any other.
for (const [rttSeconds, loss] of [[0.001, 0.05], [0.001, 0.3], [0.001, 0.02], [0.1, 1e-9], [1e-6, 0.5]])
  for (const cc of ["cubic", "bbr", "reno"]) {
    const rates = at(cc, loss, { rttSeconds });
    check(`${cc} at ${rttSeconds} s, ${loss}: within the link after headers`,
      rates.low <= rates.high && rates.high <= rates.link * (1 - (cc === "bbr" ? loss : 0)), true);
  }

// The loss a rate bears: at it the rate is reached, a little beyond it
// not, however small it is (900 Mbit/s on 1 Gbit/s at 100 ms bears under
// 10^-6); a rate above the link's limit bears none; beyond where the
// equations describe a sender, that loss, marked.
// (BBR's low end at 17 Mbit/s, 85 % of the link, only without loss.)
for (const [cc, target, more, none] of [["cubic", 10e6], ["cubic", 2e6], ["reno", 10e6], ["bbr", 17e6, {}, "low"], ["bbr", 15e6], ["bbr", 1e6],
  ["cubic", 900e6, { linkBitsPerSecond: 1e9 }], ["reno", 900e6, { linkBitsPerSecond: 1e9 }]]) {
  const bearable = r.bearableLoss(target, { ...link, cc, ...more });
  for (const end of ["low", "high"]) {
    check(`${cc} ${target}: ${end} bears some loss`, bearable[end] > 0 && !bearable.beyond[end], end !== none);
    if (end === none)
      continue;
    check(`${cc} ${target}: ${end} reached at its loss`, at(cc, bearable[end], more)[end] >= target, true);
    check(`${cc} ${target}: ${end} not reached beyond it`, at(cc, bearable[end] * 1.000001, more)[end] < target, true);
  }
}
check("900 Mbit/s on 1 Gbit/s: under 10^-6", r.bearableLoss(900e6, { ...link, cc: "cubic", linkBitsPerSecond: 1e9 }).low < 1e-6, true);
check("a rate above the link bears no loss", r.bearableLoss(19e6, { ...link, cc: "cubic" }).low, 0);
for (const [cc, low, high] of [["reno", 3 / 32, 3 / 32], ["cubic", 3 / 32, 3 / 32], ["bbr", 3 / 32, 0.2]]) {
  const bearable = r.bearableLoss(1e3, { ...link, cc });
  check(`${cc}: a rate of 1 kbit/s bears up to the equations' limit`, bearable.low, low);
  check(`${cc}: and BBR's high end up to BBRv1's`, bearable.high, high);
  check(`${cc}: both marked beyond`, bearable.beyond.low && bearable.beyond.high, true);
}

check("a file of 1 GB at 20 Mbit/s", r.transferSeconds(1e9, 20e6), 400);

// The chart's rate axis: a decade above the link's limit at the top,
// however small the loss; below the lowest rate shown; ticks written alike.
for (const [name, loss, windowBytes, unit, first, last, powers] of [
  ["a loss of 1e-22", 1e-22, 65535, 1e6, -2, 2, false],
  ["a window of 1 KiB", 0, 1024, 1e6, -2, 2, false],
  ["100 % loss, where the reach of 0 is off the axis", 1, 65535, 1e6, -2, 2, false],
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
