// The rates' view and the chart: the rates of web/rates.js for the link,
// written in the bandwidth's unit, and their chart against the window.
import { $, put } from "./dom.js";
import { layOutLabels, linePath } from "./labels.js";
import { exactProduct, lastRateInputs } from "./fields.js";
import { bytesFigure, fill, format, language, program, words } from "./module.js";
import { bearableLoss, equationsLossLimit, pageRates, rateAxis, renoRate, transferSeconds, wireBytes } from "./rates.js";

// Bits per second in each of the bandwidth's units.
export const rateUnits = { kbit: 1024, mbit: 1e6, gbit: 1e9 };
export const unitText = () => $("unit").selectedOptions[0].text;

function rateText(bitsPerSecond) {
  const value = bitsPerSecond / rateUnits[$("unit").value];
  const digits = value >= 100 ? { maximumFractionDigits: 0 } : { maximumSignificantDigits: 3 };
  return `${value >= 1e12 ? format(value) : new Intl.NumberFormat(language, digits).format(value)}\u00a0${unitText()}`;
}
// Two rates as a band, or one where they are the same.
const bandText = (low, high, write = rateText) => (write(low) === write(high) ? write(low) : fill(words.band, write(low), write(high)));
// A loss as a percentage, to three figures.
const percentText = (fraction) => fill(words.percent, new Intl.NumberFormat(language, { maximumSignificantDigits: 3 }).format(fraction * 100));

// A time in seconds, in its two largest units.
function durationText(seconds) {
  const whole = (n) => format(Math.floor(n));
  if (seconds < 60)
    return fill(words.durations.s, new Intl.NumberFormat(language, { maximumSignificantDigits: 3 }).format(seconds));
  const rounded = Math.round(seconds);
  if (rounded < 3600)
    return fill(words.durations.min, whole(rounded / 60), rounded % 60);
  if (rounded < 86400)
    return fill(words.durations.h, whole(rounded / 3600), Math.floor(rounded / 60) % 60);
  return fill(words.durations.d, whole(rounded / 86400), Math.floor(rounded / 3600) % 24);
}

// The link as the rates take it. The MSS counts no options (RFC 6691,
// section 2): where time stamps are used, they take their 12 bytes from
// each segment's data.
function rateLink(link) {
  const timestamps = $("timestamps").checked;
  return {
    cc: $("cc").value,
    mss: Math.max(1, link.mss - (timestamps ? 12 : 0)),
    rttSeconds: Number(link.ms) / 1000,
    linkBitsPerSecond: Number(link.kbit) * 1024,
    timestamps,
    ethernet: $("ethernet").checked,
  };
}

export function showRates(link, usable, current) {
  put("rates-stale", current ? "" : words.rates_stale);
  $("rates").classList.toggle("stale", !current);
  put("rate-window-note", fill(words.rate_window_note, format(usable)));
  const given = { ...rateLink(link), loss: lastRateInputs.loss };
  const r = pageRates(given, lastRateInputs.window ?? usable);
  const bbr = given.cc === "bbr";
  put("loss-rate-label", words.loss_rate_labels[given.cc]);
  put("headers-note", fill(words.headers_note,
    [words.headers_ip, ...(given.timestamps ? [words.headers_timestamps] : []), ...(given.ethernet ? [words.headers_ethernet] : [])].join(", "),
    format(given.mss), format(wireBytes(given.mss, given.timestamps, given.ethernet))));
  put("cc-note", words.cc_notes[given.cc]);
  put("link-rate", rateText(r.link));
  put("window-rate", rateText(r.window));
  // Beyond where the equations describe a sender, said so beside them.
  const beyond = r.described.low ? "" : fill(words.equations_beyond, percentText(equationsLossLimit));
  put("loss-rate", given.loss === 0 ? words.no_loss : (bbr ? bandText(r.low, r.high) : rateText(r.loss)) + beyond);
  put("limit", r.window <= r.low ? words.limit_window : r.low === r.link ? words.limit_link : words.limit_loss);
  put("reach-rate", bandText(r.reachLow, r.reachHigh));

  $("bearable-row").hidden = lastRateInputs.target === null;
  if (lastRateInputs.target !== null) {
    const target = lastRateInputs.target * rateUnits[$("unit").value];
    const bearable = bearableLoss(target, given);
    const text = (p, end) => fill(bearable.beyond[end] ? words.bearable_beyond : words.bearable, percentText(p));
    put("bearable", target > r.link ? fill(words.bearable_link, rateText(r.link))
      : target > r.window ? fill(words.bearable_window, rateText(r.window))
      : bbr && bearable.low !== bearable.high ? fill(words.bearable_band, text(bearable.low, "low"), text(bearable.high, "high"))
      : text(bearable.high, "high"));
  }
  $("file-row").hidden = lastRateInputs.file === null;
  if (lastRateInputs.file !== null) {
    const bytes = lastRateInputs.file * 1e6;
    put("file-time", bandText(transferSeconds(bytes, r.reachHigh), transferSeconds(bytes, r.reachLow), durationText));
  }

  // Where the window stops limiting, in the chart's words.
  const largest = program.largest_scaled_window(14);
  const from = r.fromLow;
  const limit = bbr && r.low !== r.link ? words.chart_bbr : r.low === r.link ? words.chart_link : words.chart_loss;
  const reached = bbr ? bandText(r.low, r.high) : rateText(r.low);
  put("chart-text", from > largest ? fill(words.chart_window, rateText(largest * r.perByte), format(largest))
    : from < chartLeast ? fill(words.chart_all, limit, reached)
    : fill(words.chart_from, bytesFigure(from), limit, reached));
  lastChart = [r, given, [program.largest_scaled_window(0), exactProduct(link), usable, lastRateInputs.window]];
  // The first chart is drawn at once: the page is laid out for it in the
  // script's own task, and the first frame only paints.
  chartMarkup ? drawChart() : chart(...lastChart);
}

// The limits against the receive window, in inline SVG drawn at the size it
// is shown, so that its text keeps the page's size: the window from 1 KiB
// to TCP's largest on a logarithmic axis, the rate in the bandwidth's unit
// on another, in whole decades (rateAxis). Each limit is a line of its own
// dash and width, the rate one connection reaches the strongest, BBR's band
// shaded beside it; the marks are windows named with their figures. It only
// places the figures of pageRates(). Its width comes from a ResizeObserver.
// It is drawn once a frame at most, however many inputs come in between.
const chartLeast = 1024;
let lastChart = null;
let chartMarkup = "";
let chartWidth = 0;
let chartFrame = 0;

function drawChart() {
  chartFrame ||= requestAnimationFrame(() => {
    chartFrame = 0;
    chart(...lastChart);
  });
}

function chart(r, given, marks) {
  const svg = $("chart");
  const width = (chartWidth ||= svg.parentNode.clientWidth);
  const rowHeight = 18;
  const shown = marks.map((bytes, row) => ({ bytes, row })).filter(({ bytes }) => bytes >= chartLeast && bytes <= program.largest_scaled_window(14));
  // Room for a row of every mark, so that the chart keeps its height.
  const [left, right, top, bottom] = [64, width - 6, rowHeight * marks.length + 16, rowHeight * marks.length + 166];
  const low = chartLeast;
  const high = program.largest_scaled_window(14);
  const unit = rateUnits[$("unit").value];
  const axis = rateAxis(r, unit, low);
  const decade = (bits) => Math.log10(bits / unit);
  const x = (bytes) => (left + ((right - left) * Math.log(bytes / low)) / Math.log(high / low)).toFixed(1);
  const y = (bits) => (bottom - ((bottom - top) * (decade(bits) - axis.first)) / (axis.last - axis.first)).toFixed(1);
  const path = (name, points) => `<path class="${name}" d="M${points.map(([b, v]) => `${x(b)} ${y(v)}`).join("L")}"/>`;
  const text = (at, baseline, content, more = "") => `<text x="${at}" y="${baseline}"${more}>${content}</text>`;
  const ceiling = 10 ** axis.last * unit;
  const tick = (n) => (axis.powers ? `10${String(n).replace(/./g, (c) => "⁰¹²³⁴⁵⁶⁷⁸⁹"[c] ?? "⁻")}` : format(10 ** n, 3));
  let markup = "";
  for (const n of axis.ticks)
    markup += `<path class="grid" d="M${left} ${y(10 ** n * unit)}H${right}"/>`
      + text(left - 6, +y(10 ** n * unit) + 5, tick(n), ' text-anchor="end"');
  markup += `<path class="grid" d="M${x(2 ** 20)} ${top}V${bottom}"/><path class="grid" d="M${left} ${top}V${bottom}H${right}"/>`
    + text(left, bottom + 18, "1 KiB", ' text-anchor="start"') + text(x(2 ** 20), bottom + 18, "1 MiB")
    + text(x(2 ** 30), bottom + 18, "1 GiB", ' text-anchor="end"') + text((left + right) / 2, bottom + 38, words.chart_axis)
    + text(14, (top + bottom) / 2, unitText(), ` transform="rotate(-90 14 ${(top + bottom) / 2})"`);
  // The marks' lines from their label's row down to the plot's foot.
  shown.forEach(({ bytes, row }, place) => {
    markup += `<path class="mark" data-row="${row}" d="M${x(bytes)} 0V${bottom}"/>`
      + text(x(bytes), rowHeight * place + 14, `${words.chart_marks[row]}: ${bytesFigure(bytes)}\u00a0B`, ` class="label" data-row="${row}" text-anchor="start"`);
  });
  // A line within the axis, up to the window where it leaves it.
  const end = Math.min(high, ceiling / r.perByte);
  const reach = (cap) => [[low, Math.min(low * r.perByte, cap)], ...(cap / r.perByte > low && cap / r.perByte < high ? [[cap / r.perByte, cap]] : []),
    [high, Math.min(high * r.perByte, cap)]];
  // Beside CUBIC's figure, Reno's (RFC 5348), near which its AIMD window
  // keeps it.
  const other = given.loss > 0 && given.loss < 1 && given.cc === "cubic" ? renoRate(given.mss, given.rttSeconds, given.loss) : Infinity;
  markup += path("by-link", [[low, r.link], [high, r.link]])
    + (r.loss > 0 && given.cc !== "bbr" && r.loss < ceiling ? path("by-loss", [[low, r.loss], [high, r.loss]]) : "")
    + (other < ceiling ? path("by-term", [[low, other], [high, other]]) : "")
    + path("by-window", [[low, low * r.perByte], [end, end * r.perByte]]);
  if (r.high !== r.low) {
    const [under, over] = [reach(r.low), reach(r.high)];
    markup += `<path class="band" d="M${[...over, ...under.reverse()].map(([b, v]) => `${x(b)} ${y(v)}`).join("L")}Z"/>`;
  }
  // Where nothing arrives (100 % loss), no reach is on the axis.
  markup += r.low > 0 ? path("reach", reach(r.low)) : "";
  if (markup === chartMarkup)
    return;
  svg.setAttribute("viewBox", `0 0 ${width} ${bottom + 44}`);
  svg.innerHTML = chartMarkup = markup;
  const labels = [...svg.querySelectorAll(".label")];
  const lines = [...svg.querySelectorAll(".mark")];
  const placed = layOutLabels(labels.map((label, i) => ({ x: +x(shown[i].bytes), length: label.getComputedTextLength() })), width);
  for (const label of placed) {
    labels[label.index].setAttribute("x", label.left.toFixed(1));
    labels[label.index].setAttribute("y", rowHeight * label.row + 14);
    lines[label.index].setAttribute("d", linePath(placed, label, rowHeight, bottom));
  }
}

// The chart is drawn again at the width it is shown.
new ResizeObserver(([entry]) => {
  chartWidth = entry.contentRect.width;
  if (lastChart)
    drawChart();
}).observe($("chart").parentNode);
