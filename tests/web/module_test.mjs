// The page's WebAssembly module under node's WASI against the native
// program: each generated case's three texts read, checked and computed by
// both, a million cases a run; and a million bandwidths in Mbit/s and
// Gbit/s converted to kbit/s, against exact fractions.
// Usage: node module_test.mjs okmiar.wasm CASES_PROGRAM [COUNT]
import { spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { createInterface } from "node:readline";
import { WASI } from "node:wasi";

const [modulePath, casesProgram, count = "1000000"] = process.argv.slice(2);
let failures = 0;
function fail(message) {
  failures += 1;
  if (failures <= 10)
    console.log(`FAIL: ${message}`);
}

const module = await WebAssembly.compile(await readFile(modulePath));
// The browser gives the page no WASI: the module must need nothing.
const imports = WebAssembly.Module.imports(module);
if (imports.length !== 0)
  fail(`the module imports ${imports.map((i) => `${i.module}.${i.name}`).join(", ")}`);
const wasi = new WASI({ version: "preview1", returnOnExit: true });
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
wasi.initialize(instance);
const program = instance.exports;

const encoder = new TextEncoder();
function place(text) {
  const utf8 = encoder.encode(text);
  const address = program.text_space(utf8.length);
  new Uint8Array(program.memory.buffer, address, utf8.length).set(utf8);
  return [address, utf8.length];
}

const float32 = new Float32Array(1);
const float32Bits = new Uint32Array(float32.buffer);
const bitsOfFloat = (value) => ((float32[0] = value), float32Bits[0].toString(16));

const decoder = new TextDecoder();
// A field's verdict and the text written behind it.
function read(exported, text, ...options) {
  const [address, length] = place(text);
  const out = address + length;
  const packed = exported(address, length, ...options, out);
  return [packed & 0xff, decoder.decode(new Uint8Array(program.memory.buffer, out, packed >>> 8)), address, length, out];
}

// The module's line for a case, in the native program's format.
// The MSS's value is read from the text behind the field where there is
// one (the number without its grouping), as the page reads it.
function moduleLine(mssText, bandwidthText, latencyText, unit, grouping) {
  const [mssVerdict, mssShown, address, length, mssOut] = read(program.mss_field, mssText, grouping);
  const mss = mssShown ? program.mss_value(mssOut, encoder.encode(mssShown).length) : program.mss_value(address, length);
  const [bandwidthVerdict, bandwidthShown, , , bandwidthOut] = read(program.unit_field, bandwidthText, 0, unit, grouping);
  const bandwidth = program.float_value(bandwidthOut, encoder.encode(bandwidthShown).length);
  const [latencyVerdict, latencyShown, , , latencyOut] = read(program.unit_field, latencyText, 1, 0, grouping);
  const latency = program.float_value(latencyOut, encoder.encode(latencyShown).length);
  const rwin = program.window(mss, bandwidth, latency);
  // The exact product of the two texts, as the page asks for it.
  const both = encoder.encode(bandwidthShown + latencyShown);
  let product = "";
  if (both.length + 32 <= 512) {
    const [address] = place(bandwidthShown + latencyShown);
    const kbitLength = encoder.encode(bandwidthShown).length;
    const written = program.bdp_text(address, kbitLength, address + kbitLength, both.length - kbitLength, address + both.length);
    product = decoder.decode(new Uint8Array(program.memory.buffer, address + both.length, written));
  }
  return [
    mssText, bandwidthText, latencyText, unit, grouping,
    mssVerdict, mssShown, mss, bandwidthVerdict, bandwidthShown, bitsOfFloat(bandwidth),
    latencyVerdict, latencyShown, bitsOfFloat(latency),
    rwin, mss !== 0 ? program.segment_count(mss, bandwidth, latency) : 0, program.window_scale(rwin),
    program.usable_window(rwin), product,
    program.windows_level(bandwidth, latency, rwin), program.registry_1323_options(rwin),
    program.linux_window_reach(program.linux_rmem_max(rwin)), program.linux_buffer_needed(rwin), program.linux_rmem_max(rwin), program.linux_wmem_max(rwin), program.macos_change(rwin),
    program.macos_autorcvbufmax(rwin), program.macos_maxsockbuf(rwin), program.macos_maxsockbuf_fallback(rwin),
    program.macos_autosndbufmax(rwin), program.macos_least_tier_current(rwin), program.macos_least_tier_older(rwin), program.macos_least_tier_oldest(rwin),
    program.freebsd_recvbuf_max(rwin), program.freebsd_maxsockbuf(rwin), program.freebsd_sendbuf_max(rwin),
  ].join("\t");
}

// A decimal text as an exact fraction: [numerator, power of ten below it].
function rational(text) {
  const match = /^([+-]?)(\d*)(?:[.,](\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
  if (!match)
    return null;
  const [, sign, whole, fraction = "", exponent = "0"] = match;
  let numerator = BigInt((sign === "-" ? "-" : "") + (whole + fraction || "0"));
  let power = BigInt(fraction.length) - BigInt(exponent);
  if (power < 0n) {
    numerator *= 10n ** -power;
    power = 0n;
  }
  return [numerator, power];
}

// Link speeds as people type them, and as no one does: any sign, up to 12
// digits on either side of a point or a comma, an exponent now and then.
function speedText() {
  const digits = (n) => Array.from({ length: n }, () => Math.floor(Math.random() * 10)).join("");
  const sign = ["", "", "", "+", "-"][Math.floor(Math.random() * 5)];
  const whole = digits(Math.floor(Math.random() * 12));
  const point = Math.random() < 0.5 ? (Math.random() < 0.5 ? "." : ",") + digits(Math.floor(Math.random() * 12)) : "";
  const exponent = Math.random() < 0.2 ? `e${Math.random() < 0.5 ? "-" : ""}${Math.floor(Math.random() * 60)}` : "";
  return sign + (whole || (point.length > 1 ? "" : "0")) + point + exponent;
}

// The conversion of Mbit/s and Gbit/s to the console's kbit/s: the text it
// gives must be exactly the typed value x 10^6 / 1024 or x 10^9 / 1024. On
// the Polish page (grouping 1) a comma is always the decimal point.
let converted = 0;
for (let i = 0; i < Number(count); ++i) {
  const text = speedText();
  const typed = rational(text);
  const unit = 1 + (i % 2);
  const [verdict, shown] = read(program.unit_field, text, 0, unit, 1);
  const given = rational(shown);
  if (verdict === 2 || !typed || !given) {
    fail(`${JSON.stringify(text)} in unit ${unit}: verdict ${verdict}, console text ${JSON.stringify(shown)}`);
    continue;
  }
  // typed x 10^(6 or 9) / 1024 = given, as fractions cross-multiplied.
  const left = typed[0] * 10n ** (unit === 1 ? 6n : 9n) * 10n ** given[1];
  const right = given[0] * 1024n * 10n ** typed[1];
  if (left !== right || /,/.test(shown))
    fail(`${JSON.stringify(text)} in unit ${unit} becomes ${JSON.stringify(shown)}`);
  converted += 1;
}

// A text far longer than the memory the module starts with.
const long = `1${"0".repeat(200000)}e-200000`;
if (program.float_value(...place(long).slice(0, 2)) !== 1 || read(program.unit_field, long, 0, 0, 1)[0] !== 0)
  fail("a 200000-digit bandwidth is not read as 1");

const cases = spawn(casesProgram, [count], { stdio: ["ignore", "pipe", "pipe"] });
let seed = "";
cases.stderr.on("data", (data) => (seed += data));
let compared = 0;
for await (const line of createInterface({ input: cases.stdout })) {
  const [mssText, bandwidthText, latencyText, unit, grouping] = line.split("\t", 5);
  const got = moduleLine(mssText, bandwidthText, latencyText, Number(unit), Number(grouping));
  if (got !== line)
    fail(`native and module differ (${seed.trim()})\n    native ${JSON.stringify(line)}\n    module ${JSON.stringify(got)}`);
  compared += 1;
}
const status = await new Promise((resolve) => cases.on("close", resolve));
if (status !== 0 || compared !== Number(count))
  fail(`the cases program ended with ${status} after ${compared} cases`);

console.log(`module: ${compared} cases against the native program, ${converted} unit conversions against exact fractions, ${failures} failures (${seed.trim()})`);
process.exit(failures === 0 ? 0 : 1);
