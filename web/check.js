// The check's view: the connections of a pasted ss, each with what held it
// back, its window against the console's and what to change. The reader of
// the paste and the verdict are the module's (src/ss.h).
import { raiseLinux } from "./commands.js";
import { $, element, namedCommand, put } from "./dom.js";
import { bytesText, decoder, encoder, fill, format, language, program, words } from "./module.js";
import { connectionRate } from "./rates.js";

// The reader gives each connection's figures, named as ss names them, and
// its verdict. The paste is read where it lies and shown only as text; it
// is never put in the fragment.
const ssFields = ["limit", "local_at", "local_length", "peer_at", "peer_length", "send_q", "mss", "rtt", "rttvar",
  "cwnd", "unacked", "snd_wnd", "delivery_rate", "app_limited", "busy", "rwnd_limited", "rwnd_share",
  "sndbuf_limited", "sndbuf_share", "retrans", "retrans_total", "lost", "rb", "tb", "r", "t", "rcv_space",
  "rcv_ssthresh", "rcv_rtt", "bytes_acked", "bytes_received", "notsent", "state", "recv_q", "congestion", "minrtt",
  "samples", "rate"];
const pasteFields = ["samples", "seconds", "tcp_rmem_max", "tcp_wmem_max", "rmem_max", "wmem_max"];
// In the order of ss_limit.
const ssLimits = ["receiver_window", "sender_buffer", "application", "loss", "congestion_window", "no_counters",
  "receiver", "slow_reader", "link_full", "idle", "closed", "cut", "program_send_buffer", "receiver_window_before"];
const checkShown = 20;

// The paste read against the link (its payload rate after headers and W,
// NaN for none): what it says besides its connections, and each connection
// with its figures and addresses.
function readPaste(utf8, address, payloadRate, window) {
  const out = (address + utf8.length + 7) & ~7;
  const count = program.ss_read(address, utf8.length, out, payloadRate, window);
  const row = (at, names) => {
    const figures = new Float64Array(program.memory.buffer, at, names.length);
    return Object.fromEntries(names.map((name, j) => [name, figures[j]]));
  };
  const first = out + pasteFields.length * 8;
  return [row(out, pasteFields), Array.from({ length: count }, (_, i) => {
    const c = row(first + i * ssFields.length * 8, ssFields);
    const part = (at, length) => decoder.decode(utf8.subarray(at, at + length));
    c.limit = ssLimits[c.limit];
    c.at = first + i * ssFields.length * 8;
    c.name = `${part(c.local_at, c.local_length)} → ${part(c.peer_at, c.peer_length)}`;
    c.sender = !(c.bytes_received > (c.bytes_acked || 0));
    // Its rate: in the interval where two samples give it, else the
    // sender's last delivery_rate; a receiver's rcv_space is a window, not
    // a rate.
    c.shown = c.samples === 2 ? c.rate : c.sender ? c.delivery_rate : NaN;
    c.moved = Math.max(c.bytes_acked || 0, c.bytes_received || 0);
    return c;
  })];
}

const rateFigure = (bits) => `${format(Number((bits / 1e6).toPrecision(3)), 3)}\u00a0Mbit/s`;
const figureText = (n, digits = 0) => (Number.isNaN(n) ? "0" : format(n, digits));

// What one connection shows: what held it back, the window against W, what
// to change.
function connectionBlock(c, paste, link, onUse) {
  const block = element("div", { className: "connection" });
  const line = (text) => block.append(element("p", { textContent: text }));
  block.append(element("h3", { textContent: c.shown > 0 ? `${c.name}: ${rateFigure(c.shown)}` : c.name }));
  if (paste.samples > 1 && c.samples < 2)
    line(words.check_single);
  // The fields against what the connection shows of its link.
  if (c.faster)
    line(fill(words.check_fields_rate, rateFigure(c.shown), rateFigure(link.bits)));
  if (c.farther)
    line(fill(words.check_fields_rtt, format(c.minrtt, 3), format(link.latency, 3)));
  const fits = link && !c.faster && !c.farther;
  const rwin = fits ? link.rwin : NaN;
  const w = bytesText(program.usable_window(rwin));
  // The setting to change, and its command folded under it.
  const raise = (name, max, short, enough) => {
    line(max ? short : enough);
    if (max) {
      const details = element("details");
      details.append(element("summary", { textContent: words.check_command }), namedCommand(raiseLinux(name, max, words.said), `${name}, ${c.name}`));
      block.append(details);
    }
  };
  const limit = c.limit;
  if (limit === "receiver") {
    if (Number.isNaN(c.rb))
      line(words.check_no_skmem);
    else if (!fits)
      line(words.check_need_bandwidth);
    else {
      const reading = program.ss_receiver(c.at, rwin, paste.at);
      line(fill(words.check_receiver, bytesText(c.rb), w, bytesText(program.linux_buffer_needed(rwin))));
      line(fill(words.check_receiver_offer, bytesText(c.rcv_ssthresh || 0), bytesText(c.rcv_space || 0)));
      if (reading & 1)
        line(words.check_receiver_enough);
      else if (reading & 4)
        line(fill(words[reading & 8 ? "check_rcvbuf_rmem_max" : "check_rcvbuf"], bytesText(paste.tcp_rmem_max), bytesText(2 * paste.rmem_max)));
      else if (reading & 2)
        raise("tcp_rmem", program.linux_rmem_max(rwin), words.check_receiver_short, words.check_rmem_default);
      else
        line(words.check_receiver_unfilled);
    }
  } else {
    // The counters each verdict's text names, shares to a tenth; the
    // application's text then says whether ss marked it app_limited.
    const figures = {
      receiver_window: ["rwnd_limited", "rwnd_share", "busy"],
      receiver_window_before: ["rwnd_limited", "rwnd_share", "busy", "snd_wnd"],
      sender_buffer: ["sndbuf_limited", "sndbuf_share", "busy"],
      program_send_buffer: ["tb", "tcp_wmem_max"],
      slow_reader: c.sender ? ["snd_wnd"] : ["recv_q", "r", "rb"],
      loss: ["retrans_total", "lost", "cwnd"],
      application: ["unacked", "cwnd"],
      congestion_window: ["unacked", "cwnd"],
      link_full: ["shown", "payload"],
      no_counters: [],
      cut: [],
    }[limit].map((name) => name === "shown" ? rateFigure(c.shown) : name === "payload" ? rateFigure(link.payload)
      : name === "tcp_wmem_max" ? bytesText(paste[name]) : figureText(c[name], name.endsWith("share") ? 1 : 0));
    line(fill(words[`check_${limit}${limit === "slow_reader" && !c.sender ? "_receiver" : ""}`], ...figures,
      c.app_limited ? ", app_limited" : ""));
    if (limit === "congestion_window" && c.congestion === 2 && c.retrans_total > 0)
      line(fill(words.check_bbr_loss, figureText(c.retrans_total)));
    if (["receiver_window", "sender_buffer"].includes(limit)) {
      if (!fits)
        line(words.check_need_bandwidth);
      else {
        line(fill(words.check_window, Number.isNaN(c.snd_wnd) ? words.check_absent : bytesText(c.snd_wnd), w));
        if (limit === "receiver_window")
          raise("tcp_rmem", program.linux_rmem_max(rwin), words.check_raise_rmem, words.check_rmem_default);
        else
          raise("tcp_wmem", program.linux_wmem_max(rwin), words.check_raise_wmem, words.check_wmem_default);
      }
    }
  }
  if (c.mss > 0 && c.minrtt > 0) {
    const button = element("button", { type: "button", textContent: words.check_use });
    button.addEventListener("click", () => {
      // As ss prints them; the bandwidth is the link's, which no
      // connection's figures give.
      $("mss").value = String(c.mss);
      $("latency").value = String(c.minrtt);
      onUse();
    });
    block.append(button);
    line(words.check_use_note);
  }
  return block;
}

let checkRules = "";

// The paste's connections, those that carried the most first, against the
// console's window for the fields, where they fit the connection.
export function showCheck(fields, onUse) {
  if (checkRules !== language) {
    checkRules = language;
    $("check-rules").replaceChildren(...words.check_rules.map((rule) => element("li", { textContent: rule })));
  }
  const text = $("ss-paste").value;
  let paste = {};
  let connections = [];
  let link = null;
  if (text.trim()) {
    const utf8 = encoder.encode(text);
    const address = program.ss_space(utf8.length);
    new Uint8Array(program.memory.buffer, address, utf8.length).set(utf8);
    if (fields) {
      const timestamps = $("timestamps").checked;
      const bits = Number(fields.kbit) * 1024;
      link = { bits, latency: Number(fields.ms), rwin: program.window(fields.mss, fields.bandwidth, fields.latency),
        payload: connectionRate({ mss: Math.max(1, fields.mss - (timestamps ? 12 : 0)), linkBitsPerSecond: bits,
          timestamps, ethernet: $("ethernet").checked }).link };
    }
    // Read without the fields, and against them: where they do not fit a
    // connection (a quarter more than their bandwidth, beyond what a rate
    // sample overshoots; a round trip off by twice), its verdict is the one
    // without.
    const [read, alone] = readPaste(utf8, address, NaN, NaN);
    paste = { ...read, at: (address + utf8.length + 7) & ~7 };
    connections = link ? readPaste(utf8, address, link.payload, program.usable_window(link.rwin))[1] : alone;
    connections.forEach((c, i) => {
      c.faster = link && c.shown > 1.25 * link.bits;
      c.farther = link && (c.minrtt > 2 * link.latency || c.minrtt < link.latency / 2);
      c.limit = link && !c.faster && !c.farther ? c.limit : alone[i].limit;
    });
  }
  connections.sort((a, b) => b.moved - a.moved);
  const quiet = connections.filter((c) => c.limit === "idle" || c.limit === "closed");
  const busy = connections.filter((c) => !quiet.includes(c));
  put("ss-message", !text.trim() || connections.length ? "" : words.check_not_ss);
  const blocks = busy.slice(0, checkShown).map((c) => connectionBlock(c, paste, link, onUse));
  if (quiet.length)
    blocks.push(element("p", { textContent: fill(words.check_idle, quiet.length, quiet.map((c) => c.name).join(", ")) }));
  if (connections.length) {
    blocks.unshift(element("p", { textContent: paste.samples < 2 ? words.check_one_sample
      : paste.seconds > 0 ? fill(words.check_samples, format(paste.seconds, 1)) : words.check_samples_untimed }));
    blocks.unshift(element("p", { textContent: connections.length === 1 ? words.check_count_one
      : fill(words[busy.length > checkShown ? "check_count_more" : "check_count"], connections.length, checkShown) }));
  }
  $("ss-connections").replaceChildren(...blocks);
}
