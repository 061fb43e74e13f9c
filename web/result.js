// The window's result: the window to configure, the console's own figure,
// its segments, the bandwidth-delay product and the window scale.
import { $, put } from "./dom.js";
import { exactProduct } from "./fields.js";
import { bytesText, fill, format, productText, program, words } from "./module.js";

const int32Max = 2147483647;

// The window and its figures; returns the console's window and the one to
// configure. Beyond what TCP carries, the headline is the window to
// configure and the console's own figure follows it.
export function showWindow(link) {
  const { mss, bandwidth, latency } = link;
  const rwin = program.window(mss, bandwidth, latency);
  const usable = program.usable_window(rwin);
  const beyond = usable !== rwin;
  $("result").classList.toggle("beyond", beyond);
  put("window-label", beyond ? words.usable_label : words.rwin_label);
  put("usable", bytesText(usable));
  put("rwin", bytesText(rwin));
  put("window-note", !beyond ? "" : rwin === int32Max ? words.saturated_note : fill(words.beyond_note, format(usable)));
  const count = program.segment_count(mss, bandwidth, latency);
  const segments = `${format(count)} × ${bytesText(mss)}`;
  put("segments", count > int32Max ? fill(words.more_than, format(int32Max))
    : beyond ? `${segments} = ${bytesText(program.segment_bytes(mss, bandwidth, latency))}` : segments);
  put("bdp", productText(exactProduct(link)));
  const shift = program.window_scale(rwin);
  put("scale", shift === 0 ? words.scale_none : shift > 14 ? words.scale_beyond
    : fill(words.scale_shift, shift, format(program.scale_factor(shift)), format(program.largest_scaled_window(shift))));
  return { rwin, usable };
}
