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

// CUBIC's window is the larger of its own and the window an AIMD sender
// with Reno's average would have, W_est (RFC 9438 section 4.3, the
// Reno-friendly region). That average, sqrt(3 / (2p)) segments, meets
// CUBIC's own at p = constant^4 RTT^3 / (3/2)^2, for every MSS: below it
// CUBIC's own is the larger, above it CUBIC sends as Reno does, where
// RFC 5348's figure, which also counts the timeouts that W_est leaves out,
// is what it reaches.
export function cubicCrossoverLoss(rttSeconds) {
  return (cubicConstant ** 4 * rttSeconds ** 3) / 2.25;
}
function cubicRate(mss, rttSeconds, loss) {
  return loss < cubicCrossoverLoss(rttSeconds) ? cubicRegionRate(mss, rttSeconds, loss) : renoRate(mss, rttSeconds, loss);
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

// One connection's rates: the link's limit after headers, the loss's limit
// for the congestion control, and the band a connection reaches (one
// figure for CUBIC and Reno, low === high). Lost segments are sent again,
// so where the link is the limit, BBR's share of it is 1 - p.
export function connectionRate({ cc, mss, rttSeconds, loss, linkBitsPerSecond, timestamps, ethernet }) {
  const link = linkPayloadRate(linkBitsPerSecond, mss, timestamps, ethernet);
  if (!(loss > 0)) // 0, and a field left empty, are no loss
    return { low: link, high: link, link, loss: Infinity };
  const reno = renoRate(mss, rttSeconds, loss);
  if (cc === "reno") {
    const low = Math.min(link, reno);
    return { low, high: low, link, loss: reno };
  }
  const cubic = cubicRate(mss, rttSeconds, loss);
  if (cc === "cubic") {
    const low = Math.min(link, cubic);
    return { low, high: low, link, loss: cubic };
  }
  // BBR: v1 keeps the link's rate up to its limit and v3 up to its
  // threshold, each less the lost share; beyond, a sender backs off like
  // CUBIC.
  const delivered = link * (1 - loss);
  const backedOff = Math.min(delivered, cubic);
  const low = loss <= bbrV3LossThresh ? (1 - bbrV3Headroom) * delivered : backedOff;
  const high = loss < bbrV1LossLimit ? delivered : backedOff;
  return { low, high, link, loss: low };
}

// The largest loss in (0, 1] for which holds(p) is true, holds being true
// for small losses and false beyond some loss; 0 where it holds for none.
function largestLoss(holds) {
  if (holds(1))
    return 1;
  let [good, bad] = [1e-15, 1];
  if (!holds(good))
    return 0;
  // On a logarithmic scale, to a relative 1e-12.
  while (bad / good > 1 + 1e-12) {
    const middle = Math.sqrt(good * bad);
    holds(middle) ? (good = middle) : (bad = middle);
  }
  return good;
}

// The loss that still lets one connection reach a rate: { low, high } are
// the losses up to which the band's low and high figures reach it (the
// same for CUBIC and Reno); 0 where the link itself is slower.
export function bearableLoss(targetBitsPerSecond, link) {
  const at = (p) => connectionRate({ ...link, loss: p });
  return {
    low: largestLoss((p) => at(p).low >= targetBitsPerSecond),
    high: largestLoss((p) => at(p).high >= targetBitsPerSecond),
  };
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
  const first = Math.floor(decade(Math.min(rates.reachLow, leastWindow * rates.perByte)));
  const last = Math.floor(decade(rates.link)) + 1;
  const step = Math.ceil((last - first) / 5);
  const ticks = [];
  for (let n = last; n >= first; n -= step)
    ticks.push(n);
  return { first, last, ticks, powers: ticks.some((n) => n < -3 || n > 3) };
}
