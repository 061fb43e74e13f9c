// The check's view: the connections of a pasted ss, each with what held it
// back, its window against the console's and what to change. The reader of
// the paste and the verdict are the module's (src/ss.h).
import { raiseLinux } from "./commands.js";
import { $, element, namedCommand, put } from "./dom.js";
import { bytesText, decoder, encoder, fill, format, language, program, words } from "./module.js";

// The reader gives each connection's figures, named as ss names them, and
// its verdict. The paste is read where it lies and shown only as text; it
// is never put in the fragment.
const ssFields = ["limit", "local_at", "local_length", "peer_at", "peer_length", "send_q", "mss", "rtt", "rttvar",
  "cwnd", "unacked", "snd_wnd", "delivery_rate", "app_limited", "busy", "rwnd_limited", "rwnd_share",
  "sndbuf_limited", "sndbuf_share", "retrans", "retrans_total", "lost", "rb", "tb", "r", "t", "rcv_space",
  "rcv_ssthresh", "rcv_rtt", "bytes_acked", "bytes_received", "notsent"];
// In the order of ss_limit.
const ssLimits = ["receiver_window", "sender_buffer", "application", "loss", "congestion_window", "no_counters", "receiver"];
const checkShown = 20;

// The paste's connections, each with its figures, its addresses and the
// rate it reached: the sender's delivery_rate, or what the receiver's
// program read in its last round trip (rcv_space per rcv_rtt).
function readPaste(text, window) {
  const utf8 = encoder.encode(text);
  const address = program.ss_space(utf8.length);
  new Uint8Array(program.memory.buffer, address, utf8.length).set(utf8);
  const out = (address + utf8.length + 7) & ~7;
  const count = program.ss_read(address, utf8.length, out);
  const size = ssFields.length * 8;
  return Array.from({ length: count }, (_, i) => {
    const figures = new Float64Array(program.memory.buffer, out + i * size, ssFields.length);
    const c = Object.fromEntries(ssFields.map((name, j) => [name, figures[j]]));
    const part = (at, length) => decoder.decode(utf8.subarray(at, at + length));
    c.limit = ssLimits[c.limit];
    c.name = `${part(c.local_at, c.local_length)} → ${part(c.peer_at, c.peer_length)}`;
    c.rate = c.limit === "receiver" ? (c.rcv_space * 8000) / c.rcv_rtt : c.delivery_rate;
    c.roundTrip = c.rtt || c.rcv_rtt;
    c.window = window ?? (c.rate > 0 && c.mss > 0 && c.roundTrip ? program.window(c.mss, c.rate / 1024, c.roundTrip) : NaN);
    c.receiver = Number.isNaN(c.window) ? 0 : program.ss_receiver(out + i * size, c.window);
    return c;
  });
}

const rateFigure = (bits) => `${format(Number((bits / 1e6).toPrecision(3)), 3)}\u00a0Mbit/s`;
const figureText = (n, digits = 0) => (Number.isNaN(n) ? "0" : format(n, digits));

// What one connection shows: what held it back, the window against W, what
// to change.
function connectionBlock(c, fromFields, onUse) {
  const block = element("div", { className: "connection" });
  const line = (text) => block.append(element("p", { textContent: text }));
  block.append(element("h3", { textContent: c.rate > 0 ? `${c.name}: ${rateFigure(c.rate)}` : c.name }));
  const rwin = c.window;
  const w = program.usable_window(rwin);
  const whence = fromFields ? words.check_w_fields : fill(words.check_w_connection, figureText(c.roundTrip, 3), rateFigure(c.rate));
  const raise = (name, max, short, enough) => {
    line(max ? short : enough);
    if (max)
      block.append(namedCommand(raiseLinux(name, max, words.said), `${name}, ${c.name}`));
  };
  if (c.limit === "receiver") {
    if (Number.isNaN(rwin)) {
      line(words.check_no_w);
    } else {
      line(fill(words.check_receiver, bytesText(c.rb || 0), bytesText(w), whence, bytesText(program.linux_buffer_needed(rwin))));
      line(fill(words.check_receiver_offer, bytesText(c.rcv_ssthresh || 0), bytesText(c.rcv_space || 0)));
      if (c.receiver & 1)
        line(words.check_receiver_enough);
      else if (c.receiver & 2)
        raise("tcp_rmem", program.linux_rmem_max(rwin), words.check_receiver_short, words.check_rmem_default);
      else
        line(words.check_receiver_unfilled);
    }
  } else {
    // The counters each verdict's text names, shares to a tenth; the
    // application's text then says whether ss marked it app_limited.
    const figures = {
      receiver_window: ["rwnd_limited", "rwnd_share", "busy"],
      sender_buffer: ["sndbuf_limited", "sndbuf_share", "busy"],
      loss: ["retrans_total", "lost", "cwnd"],
      application: ["unacked", "cwnd"],
      congestion_window: ["unacked", "cwnd"],
      no_counters: [],
    }[c.limit].map((name) => figureText(c[name], name.endsWith("share") ? 1 : 0));
    line(fill(words[`check_${c.limit}`], ...figures, c.app_limited ? ", app_limited" : ""));
    if (Number.isNaN(rwin)) {
      line(words.check_no_w);
    } else {
      line(fill(words.check_window, Number.isNaN(c.snd_wnd) ? words.check_absent : bytesText(c.snd_wnd), bytesText(w), whence));
      if (c.limit === "receiver_window")
        raise("tcp_rmem", program.linux_rmem_max(rwin), words.check_raise_rmem, words.check_rmem_default);
      else if (c.limit === "sender_buffer")
        raise("tcp_wmem", program.linux_wmem_max(rwin), words.check_raise_wmem, words.check_wmem_default);
      else if (c.limit !== "no_counters")
        line(words[`check_nothing_${c.limit}`]);
    }
  }
  if (c.mss > 0 && c.roundTrip > 0) {
    const button = element("button", { type: "button", textContent: words.check_use });
    button.addEventListener("click", () => {
      $("mss").value = String(c.mss);
      $("latency").value = String(c.roundTrip);
      onUse();
    });
    block.append(button);
  }
  return block;
}

let checkRules = "";

// The paste's connections, the slowest first, against the console's window
// for the fields, or where they are wrong, for each connection's own rtt
// and rate.
export function showCheck(link, onUse) {
  if (checkRules !== language) {
    checkRules = language;
    $("check-rules").replaceChildren(...words.check_rules.map((rule) => element("li", { textContent: rule })));
  }
  const text = $("ss-paste").value;
  const window = link ? program.window(link.mss, link.bandwidth, link.latency) : undefined;
  const connections = text.trim() ? readPaste(text, window) : [];
  connections.sort((a, b) => (Number.isNaN(a.rate) ? Infinity : a.rate) - (Number.isNaN(b.rate) ? Infinity : b.rate));
  put("ss-message", !text.trim() || connections.length ? "" : words.check_not_ss);
  const blocks = connections.slice(0, checkShown).map((c) => connectionBlock(c, link !== null, onUse));
  if (connections.length)
    blocks.unshift(element("p", { textContent: connections.length > checkShown
      ? fill(words.check_count_more, connections.length, checkShown) : fill(words.check_count, connections.length) }));
  $("ss-connections").replaceChildren(...blocks);
}
