// The page's display-only figures: what one TCP connection can carry over a
// link, by the link's rate, its window and the loss its sender sees, and
// the places of the chart that shows them. None of them is a figure of the
// console program, and nothing here reads the page: functions of plain
// values only, a module that imports nothing, so that the page's script and
// node's tests (and the link bench) run the same code.
//
// Rates are bits per second of TCP payload (goodput); a loss is a fraction
// of the segments sent (0.01 = 1 %); times and round trips are seconds.

// Bytes of headers around each segment's payload: IPv4's 20 (RFC 791,
// section 3.1) and TCP's 20 (RFC 9293, section 3.1), 12 more for the time
// stamps option with its two NOPs (RFC 7323, section 3 and appendix A),
// and an Ethernet frame's own: 7 of preamble, 1 of start frame delimiter,
// 14 of MAC header, 4 of frame check sequence and the 12 of the gap between
// frames (IEEE 802.3, clauses 3 and 4), whose payload is at least 46 bytes.
function headerBytes(timestamps) {
  return 20 + 20 + (timestamps ? 12 : 0);
}
export function wireBytes(mss, timestamps, ethernet) {
  const packet = mss + headerBytes(timestamps);
  return ethernet ? Math.max(packet, 46) + 38 : packet;
}

// The link's own limit for TCP's payload, once each segment's headers are
// paid.
function linkPayloadRate(linkBitsPerSecond, mss, timestamps, ethernet) {
  return (linkBitsPerSecond * mss) / wireBytes(mss, timestamps, ethernet);
}

// Reno's throughput equation, RFC 5348 section 3.1, with b = 1 segment
// acknowledged at a time and t_RTO = 4 R as that section advises:
// X = s / (R sqrt(2bp/3) + t_RTO (3 sqrt(3bp/8)) p (1 + 32 p^2)).
export function renoRate(mss, rttSeconds, loss) {
  const b = 1;
  const rto = 4 * rttSeconds;
  return (mss * 8) / (rttSeconds * Math.sqrt((2 * b * loss) / 3)
    + rto * (3 * Math.sqrt((3 * b * loss) / 8)) * loss * (1 + 32 * loss * loss));
}

// CUBIC's own region, RFC 9438 section 5: with a loss every 1/p segments
// its average window is (C (3 + beta) / (4 (1 - beta)))^(1/4) RTT^(3/4) /
// p^(3/4) segments (RTT in seconds); with C = 0.4 and beta = 0.7 (its
// sections 4.5 and 4.6) the constant is (1.48 / 1.2)^(1/4) = 1.0538.
const cubicC = 0.4;
const cubicBeta = 0.7;
const cubicConstant = ((cubicC * (3 + cubicBeta)) / (4 * (1 - cubicBeta))) ** 0.25;
export function cubicRegionRate(mss, rttSeconds, loss) {
  const segments = (cubicConstant * rttSeconds ** 0.75) / loss ** 0.75;
  return (segments * mss * 8) / rttSeconds;
}

// Linux's CUBIC (net/ipv4/tcp_cubic.c) under losses at random, as the
// loss study's link drops them, one reduction a loss. At each loss
// (cubictcp_recalc_ssthresh) W_max is the window, or with fast convergence
// (1 + beta) / 2 of it where it is below the last W_max, and the window
// becomes beta = 717/1024 of itself; after a round trip of recovery an
// epoch starts (bictcp_update): the window grows to the curve
// W_max + C (t + RTT - K)^3, one round trip ahead of the time t since the
// epoch began, with K = cbrt((W_max - window) / C) and C = 0.4 (bic_scale
// 41/1024 per 100 ms), at most half a segment per segment acknowledged,
// and no slower than an AIMD window that gains 8/15 of a segment a round
// trip (its tcp_friendliness, beta_scale = 15). Where losses come sooner
// than K, as at 1 % on 10 Mbit/s at 250 ms, the window stays near W_max,
// above both of RFC 9438's averages (cubicRegionRate and Reno's). The
// gaps between losses are drawn from a fixed sequence, so the figure is
// the same each time: the mean over 500 losses, after 50 that set W_max.
const linuxBeta = 717 / 1024;
const linuxAimd = 8 / 15;
function linuxCubicWindow(rttSeconds, loss) {
  let seed = 1;
  let lastMax = 0;
  // From RFC 9438's average, near where the losses hold it.
  let window = Math.max(cubicRegionRate(8, rttSeconds, loss) * rttSeconds, Math.sqrt(1.5 / loss));
  let segments = 0;
  let seconds = 0;
  for (let cycle = -50; cycle < 500; ++cycle) {
    seed = (seed * 48271) % 2147483647;
    const gap = -Math.log(seed / 2147483647) / loss;
    lastMax = window < lastMax ? (window * (1 + linuxBeta)) / 2 : window;
    const start = Math.max(window * linuxBeta, 2);
    const k = lastMax > start ? Math.cbrt((lastMax - start) / cubicC) : 0;
    // Steps of a round trip, or of a 16th of the time back to W_max (K,
    // or the AIMD window's) where that spans many, and of the cycle so far
    // where a long gap outgrows them.
    const least = Math.max(rttSeconds, Math.min(k, ((lastMax * (1 - linuxBeta)) / linuxAimd) * rttSeconds) / 16);
    let sent = start;
    let time = rttSeconds;
    let epoch = rttSeconds - k;
    window = start;
    while (sent < gap) {
      const step = Math.max(least, time / 16);
      const rounds = step / rttSeconds;
      epoch += step;
      const target = Math.max(lastMax, start) + cubicC * epoch * epoch * epoch;
      const before = window;
      window = Math.max(window, Math.min(target, window * 1.5 ** rounds), window + linuxAimd * rounds);
      // The step's mean window, as if it grew evenly through it.
      const more = ((before + window) / 2) * rounds;
      const part = Math.min(1, (gap - sent) / more);
      sent += part * more;
      time += part * step;
    }
    if (cycle >= 0) {
      segments += sent;
      seconds += time;
    }
  }
  return (segments / seconds) * rttSeconds;
}
export function cubicRate(mss, rttSeconds, loss) {
  return (linuxCubicWindow(rttSeconds, loss) * mss * 8) / rttSeconds;
}

// BBR has no loss equation: its design says how much random loss it
// ignores. BBRv1 (net/ipv4/tcp_bbr.c in mainline Linux) estimates the
// bandwidth as the largest delivery rate of the last 10 rounds and probes
// with a pacing gain of 5/4 (bbr_pacing_gain[0]): while 5/4 (1 - p) >= 1,
// a probe still delivers the link's rate and the estimate holds, up to
// p = 1/5. BBRv3 (draft-ietf-ccwg-bbr) ends a probe and lowers its bound
// on what is in flight where a round loses more than BBRLossThresh = 2 %,
// cruises BBRHeadroom = 15 % below that bound, and cuts by BBRBeta = 0.7
// per lossy round, no deeper than CUBIC would.
const bbrV1LossLimit = 1 - 4 / 5;
const bbrV3LossThresh = 0.02;
const bbrV3Headroom = 0.15;

// Where the loss equations stop describing a sender: Reno's window,
// sqrt(3/(2p)) segments, falls under 4 beyond p = 3/32 (9.4 %), and a
// loss then brings back fewer than the three duplicate acknowledgements of
// fast retransmit (RFC 5681, section 3.2): the sender waits for its
// retransmission timer, doubled at each repeat (RFC 6298, section 5.5),
// which RFC 5348's equation counts only as 1 + 32 p^2 and CUBIC's not at
// all. The link bench measured them up to 3 % (docs/link-bench.md).
export const equationsLossLimit = 3 / 32;

// One connection's rates: the link's limit after headers, the loss's limit
// for the congestion control, and the band a connection reaches (one
// figure for CUBIC and Reno, low === high), with whether each end is
// still a figure of a real sender (equationsLossLimit). Lost segments are
// sent again, so where the link is the limit, BBR's share of it is 1 - p;
// where every segment is lost, nothing arrives.
export function connectionRate({ cc, mss, rttSeconds, loss, linkBitsPerSecond, timestamps, ethernet }) {
  const link = linkPayloadRate(linkBitsPerSecond, mss, timestamps, ethernet);
  if (!(loss > 0)) // 0, and a field left empty, are no loss
    return { low: link, high: link, link, loss: Infinity, described: { low: true, high: true } };
  const described = loss <= equationsLossLimit;
  if (loss >= 1)
    return { low: 0, high: 0, link, loss: 0, described: { low: described, high: described } };
  const equation = (cc === "reno" ? renoRate : cubicRate)(mss, rttSeconds, loss);
  if (cc !== "bbr") {
    const low = Math.min(link, equation);
    return { low, high: low, link, loss: equation, described: { low: described, high: described } };
  }
  // BBR: v1 keeps the link's rate up to its limit and v3 up to its
  // threshold, each less the lost share; beyond, a sender backs off like
  // CUBIC.
  const delivered = link * (1 - loss);
  const backedOff = Math.min(delivered, equation);
  const low = loss <= bbrV3LossThresh ? (1 - bbrV3Headroom) * delivered : backedOff;
  const high = loss < bbrV1LossLimit ? delivered : backedOff;
  return { low, high, link, loss: low, described: { low: described, high: loss < bbrV1LossLimit } };
}

// The largest loss in (0, 1) for which holds(p) is true, holds being true
// for small losses and false beyond some loss (at 1 nothing arrives); 0
// where it holds for none.
function largestLoss(holds) {
  let [good, bad] = [1e-15, 1];
  if (!holds(good))
    return 0;
  // On a logarithmic scale, to a relative 1e-9.
  while (bad / good > 1 + 1e-9) {
    const middle = Math.sqrt(good * bad);
    holds(middle) ? (good = middle) : (bad = middle);
  }
  return good;
}

// The loss that still lets one connection reach a rate: { low, high } are
// the losses up to which the band's low and high figures reach it (the
// same for CUBIC and Reno); 0 where the link itself is slower. An end
// beyond the loss its figure describes a sender at (connectionRate's
// described) is that loss, marked in beyond.
export function bearableLoss(targetBitsPerSecond, link) {
  const at = (p) => connectionRate({ ...link, loss: p });
  const bearable = { beyond: {} };
  for (const end of ["low", "high"]) {
    const p = largestLoss((q) => at(q)[end] >= targetBitsPerSecond);
    const limit = end === "high" && link.cc === "bbr" ? bbrV1LossLimit : equationsLossLimit;
    bearable.beyond[end] = p > limit && !at(p).described[end];
    bearable[end] = bearable.beyond[end] ? limit : p;
  }
  return bearable;
}

// The seconds a file of so many bytes takes at a rate of payload.
export function transferSeconds(bytes, bitsPerSecond) {
  return (bytes * 8) / bitsPerSecond;
}

// The rates of the page for a window of so many bytes: the window's limit,
// one window a round trip, beside the connection's, and what one
// connection reaches with both.
export function pageRates(link, windowBytes) {
  const rates = connectionRate(link);
  const perByte = 8 / link.rttSeconds;
  const window = windowBytes * perByte;
  return {
    ...rates,
    window,
    perByte,
    reachLow: Math.min(window, rates.low),
    reachHigh: Math.min(window, rates.high),
    // The window from which the low figure holds.
    fromLow: rates.low / perByte,
  };
}

// The chart's rate axis, in whole decades of the bandwidth's unit: from the
// decade below the lowest rate it shows (the window's limit at the least
// window, or the rate reached) to the decade above the link's limit, which
// no connection passes. Its ticks are every step-th decade from the top,
// all written alike: plainly from 10^-3 to 10^3, as powers of ten where any
// one is beyond.
export function rateAxis(rates, unitBitsPerSecond, leastWindow) {
  const decade = (bits) => Math.log10(bits / unitBitsPerSecond);
  // (A reach of 0, at 100 % loss, is not on it.)
  const first = Math.floor(decade(Math.min(rates.reachLow || Infinity, leastWindow * rates.perByte)));
  const last = Math.floor(decade(rates.link)) + 1;
  const step = Math.ceil((last - first) / 5);
  const ticks = [];
  for (let n = last; n >= first; n -= step)
    ticks.push(n);
  return { first, last, ticks, powers: ticks.some((n) => n < -3 || n > 3) };
}
