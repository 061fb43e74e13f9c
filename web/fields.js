// The fields and the link in the fragment: each field's text read by the
// program, its message and its mark, the values that the window, the
// advice and the rates are worked out from, and the fields kept in the
// URL's fragment and read back from it.
import { $, put } from "./dom.js";
import { decoder, encoder, fill, format, groupings, language, program, words } from "./module.js";

// In the order of field_verdict, bandwidth_unit and field_kind in
// src/fields.h.
const verdicts = ["number", "empty", "not_a_number", "not_whole", "exponent", "spaces", "too_large", "too_small", "not_positive",
  "unknown_unit", "byte_rate"];
const units = { kbit: 0, mbit: 1, gbit: 2 };
const unitNames = Object.keys(units);
const kinds = { bandwidth: 0, latency: 1, loss: 2, file: 3 };
// A file's bytes for each unit typed_unit names, B, kB to TB, KiB to TiB;
// the list's unit of a bandwidth in bits.
const fileBytes = [1, 1e3, 1e6, 1e9, 1e12, 2 ** 10, 2 ** 20, 2 ** 30, 2 ** 40];
const unitBits = { kbit: 1024, mbit: 1e6, gbit: 1e9 };

// Reads a field's text with the program: its verdict, the text the program
// wrote behind it (the console's text, the number without grouping or the
// unit refused), the value, read from that text where there is one, and the
// unit typed (-1 for none). The MSS and windows have no kind.
function read(text, kind, unit = "kbit") {
  const utf8 = encoder.encode(text);
  const address = program.text_space(utf8.length);
  const out = address + utf8.length;
  new Uint8Array(program.memory.buffer, address, utf8.length).set(utf8);
  const grouping = groupings[language];
  const packed = kind === undefined ? program.mss_field(address, utf8.length, grouping, out)
    : program.unit_field(address, utf8.length, kinds[kind], units[unit], grouping, out);
  const written = packed >>> 8;
  const [from, length] = written ? [out, written] : [address, utf8.length];
  return {
    verdict: verdicts[packed & 0xff],
    text: decoder.decode(new Uint8Array(program.memory.buffer, out, written)),
    value: kind === undefined ? program.mss_value(from, length) : program.float_value(out, written),
    unit: kind === undefined ? -1 : program.typed_unit(address, utf8.length, kinds[kind]),
  };
}

// The message beside a field, and the field marked invalid, or neither.
function mark(name, reading, messages, allowed = ["number"]) {
  const ok = allowed.includes(reading.verdict);
  // A number quoted back is cut short, so that a message keeps to its room.
  const quoted = reading.text.length > 24 ? `${reading.text.slice(0, 24)}…` : reading.text;
  const message = ok ? "" : reading.verdict === "spaces" ? words.spaces : messages[reading.verdict] ?? messages.not_a_number;
  put(`${name}-message`, fill(message, quoted));
  $(name).setAttribute("aria-invalid", String(!ok));
  return ok;
}

// What the console is to be given, where that is not what was typed.
const inConsole = (reading, typed) =>
  !["spaces", "unknown_unit", "byte_rate"].includes(reading.verdict) && reading.text && reading.text !== typed.trim() ? fill(words.console_text, reading.text) : "";

// The three fields of the console program; null while one is wrong.
export function readLink() {
  const mss = read($("mss").value);
  const bandwidth = read($("bandwidth").value, "bandwidth", $("unit").value);
  // The unit's list follows the unit typed; bit/s, which it lacks, leaves it.
  if (unitNames[bandwidth.unit])
    $("unit").value = unitNames[bandwidth.unit];
  const unit = $("unit").value;
  const latency = read($("latency").value, "latency");
  const valid = [
    mark("mss", mss, words.whole),
    mark("bandwidth", bandwidth, { ...words.number, ...words.bandwidth_field }),
    mark("latency", latency, { ...words.number, ...words.latency_field }),
  ].every(Boolean);
  put("mss-note", mss.verdict === "number" && mss.value > 65535 ? words.mss_over_16_bits : "");
  put("mss-console", mss.verdict === "number" ? inConsole(mss, $("mss").value) : "");
  put("bandwidth-note", unit !== "kbit" ? inConsole(bandwidth, "")
    : inConsole(bandwidth, $("bandwidth").value) || words.kbit_note);
  put("latency-note", inConsole(latency, $("latency").value) || words.latency_note);
  return valid ? { mss: mss.value, bandwidth: bandwidth.value, latency: latency.value,
    kbit: bandwidth.text, ms: latency.text } : null;
}

// The fields of the rates, last good values kept while one is wrong, so
// that the rates shown are marked out of date, not changed. A loss of 0 is
// no loss, as the empty field is.
export let lastRateInputs = { window: null, loss: 0, target: null, file: null };

// A field of a positive decimal, empty allowed: its value from the text the
// program wrote behind it, or null while empty, with its reading.
function readPositive(id, messages, kind, unit) {
  const reading = read($(id).value, kind, unit);
  const ok = mark(id, reading, { ...words.number, ...messages }, ["number", "empty"]);
  return { ok, reading, value: reading.verdict === "empty" ? null : Number(reading.text) };
}

export function readRateInputs() {
  const windowField = read($("rate-window").value);
  if (windowField.verdict === "number" && program.usable_window(windowField.value) !== windowField.value)
    windowField.verdict = "too_large";
  const windowOk = mark("rate-window", windowField, words.window_field, ["number", "empty"]);
  put("rate-window-console", windowField.verdict === "number" ? inConsole(windowField, $("rate-window").value) : "");
  const loss = read($("loss").value, "loss");
  const lossValue = Number(loss.text);
  // The page reads the loss as a decimal, never as the console's float:
  // a loss too small for a float is a loss all the same, and 0 is none.
  if (loss.verdict === "number" && lossValue > 100)
    loss.verdict = "too_large";
  else if ((loss.verdict === "not_positive" && lossValue === 0) || loss.verdict === "too_small")
    loss.verdict = "number";
  const lossOk = mark("loss", loss, { ...words.number, ...words.loss_field }, ["number", "empty"]);
  // The target in the list's unit, from the console's kbit/s of the unit
  // typed; the file in MB, from the bytes of its unit.
  const unit = $("unit").value;
  const target = readPositive("target", { ...words.bandwidth_field, ...words.target_field }, "bandwidth", unit);
  target.value &&= (target.value * unitBits.kbit) / unitBits[unit];
  const file = readPositive("file", words.file_field, "file");
  if (file.reading.unit >= 0)
    file.value &&= (file.value * fileBytes[file.reading.unit]) / 1e6;
  const ok = windowOk && lossOk && target.ok && file.ok;
  if (ok)
    lastRateInputs = {
      window: windowField.verdict === "number" ? windowField.value : null,
      loss: loss.verdict === "number" ? lossValue / 100 : 0,
      target: target.value,
      file: file.value,
    };
  return ok;
}

// The bandwidth-delay product of the texts the console is given, exactly,
// from the module.
export function exactProduct(link) {
  const kbit = encoder.encode(link.kbit);
  const ms = encoder.encode(link.ms);
  const length = kbit.length + ms.length;
  const address = program.text_space(length);
  const memory = new Uint8Array(program.memory.buffer);
  memory.set(kbit, address);
  memory.set(ms, address + kbit.length);
  const written = program.bdp_text(address, kbit.length, address + kbit.length, ms.length, address + length);
  return Number(decoder.decode(new Uint8Array(program.memory.buffer, address + length, written)));
}
// The inputs in the fragment, so that a link shows the same calculation:
// #mss=1460&bw=1000&unit=kbit&rtt=100&cc=cubic&ts=1&eth=1&lang=en. A link
// sets every field it names and puts every other one back as the page
// starts it, so that nothing of an earlier link stays: the console's three
// with their opening values, the optional ones empty.
const fragmentFields = {
  mss: "mss", bw: "bandwidth", unit: "unit", rtt: "latency", win: "rate-window", loss: "loss",
  cc: "cc", ts: "timestamps", eth: "ethernet", target: "target", file: "file",
};
const fieldText = (node) => (node.type === "checkbox" ? (node.checked ? "1" : "0") : node.value);
const startingText = (node) => (node.type === "checkbox" ? (node.defaultChecked ? "1" : "0")
  : node.tagName === "SELECT" ? [...node.options].find((option) => option.defaultSelected)?.value ?? node.options[0].value
  : node.defaultValue);

export function keepInFragment() {
  const fragment = new URLSearchParams();
  for (const [key, id] of Object.entries(fragmentFields))
    if (fieldText($(id)) !== "")
      fragment.set(key, fieldText($(id)));
  fragment.set("lang", language);
  if (location.hash !== `#${fragment}`)
    history.replaceState(null, "", `#${fragment}`);
}

// Fills the fields from the fragment, where it names any. A value is only
// ever a field's text, and the field's own messages deal with whatever it
// holds; a choice is taken whatever its case, and an unknown unit is said.
export function readFragment() {
  const fragment = new URLSearchParams(location.hash.slice(1));
  if (Object.keys(fragmentFields).some((key) => fragment.has(key))) {
    let unknownUnit = "";
    for (const [key, id] of Object.entries(fragmentFields)) {
      const node = $(id);
      const given = fragment.get(key);
      if (node.tagName === "SELECT") {
        const value = given?.toLowerCase();
        const known = [...node.options].some((option) => option.value === value);
        node.value = known ? value : startingText(node);
        if (id === "unit" && given !== null && !known)
          unknownUnit = given;
      } else if (node.type === "checkbox")
        node.checked = (given ?? startingText(node)) !== "0";
      else
        node.value = given ?? startingText(node);
    }
    lastUnknownUnit = unknownUnit;
  }
  const wanted = fragment.get("lang") ?? "";
  return Object.hasOwn(groupings, wanted) ? wanted : null;
}
// The unit a link gave that the page does not know, said until the unit is
// chosen.
export let lastUnknownUnit = "";
export const forgetUnknownUnit = () => (lastUnknownUnit = "");

// The common values of the MSS, offered by the field and named in the
// result.
export function showMssHelp() {
  const options = [...$("mss-values").options];
  options.forEach((option, i) => (option.label = words.mss_uses[i]));
  put("mss-help", fill(words.mss_help, options.map((option, i) => `${words.mss_uses[i]}: ${format(Number(option.value))}`).join("; ")));
}
