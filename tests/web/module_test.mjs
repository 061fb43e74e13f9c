// The page's WebAssembly module under node's WASI against the native
// program: each generated case's three texts read, checked and computed by
// both, a million cases a run; and a table of what a field's verdict is.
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
const float64 = new Float64Array(1);
const float64Bits = new BigUint64Array(float64.buffer);
const bitsOfFloat = (value) => ((float32[0] = value), float32Bits[0].toString(16));
const bitsOfDouble = (value) => ((float64[0] = value), float64Bits[0].toString(16));

function field(text, verdictOf, valueOf) {
  const [address, length] = place(text);
  return [verdictOf(address, length), valueOf(address, length)];
}

// The module's line for a case, in the native program's format.
function moduleLine(mssText, bandwidthText, latencyText) {
  const [mssVerdict, mss] = field(mssText, program.mss_verdict, program.mss_value);
  const [bandwidthVerdict, bandwidth] = field(bandwidthText, program.float_verdict, program.float_value);
  const [latencyVerdict, latency] = field(latencyText, program.float_verdict, program.float_value);
  const rwin = program.window(mss, bandwidth, latency);
  return [
    mssText, bandwidthText, latencyText, mssVerdict, mss, bandwidthVerdict, bitsOfFloat(bandwidth),
    latencyVerdict, bitsOfFloat(latency), rwin, mss > 0 ? program.segment_count(mss, rwin) : "-",
    program.window_scale(rwin), program.tcp_rmem_max(rwin), bitsOfDouble(program.bdp_bytes(bandwidth, latency)),
  ].join("\t");
}

// Verdicts, in the order of field_verdict.
const [number, empty, notANumber, decimalComma, notWhole, tooLarge, notPositive] = [0, 1, 2, 3, 4, 5, 6];
const mssVerdicts = [
  ["1460", number], [" \t\n\v\f\r1460\r\n", number], ["+1460", number],
  ["", empty], [" \t\r\n", empty],
  ["abc", notANumber], ["0x5DC", notANumber], ["1460 1000", notANumber], ["1460abc", notANumber],
  ["+", notANumber], ["\u00a01460", notANumber],
  ["1460.5", notWhole], ["1460,5", notWhole], ["1460e0", notWhole],
  ["2147483647", number], ["2147483648", tooLarge], ["99999999999999999999", tooLarge],
  ["0", notPositive], ["-1460", notPositive], ["-99999999999", notPositive],
];
const floatVerdicts = [
  ["1000", number], ["2.5", number], [".5", number], ["5.", number], ["1e3", number], [" 1E+3\n", number],
  ["1.401298464324817e-45", number],
  ["", empty], ["\n", empty],
  ["abc", notANumber], ["inf", notANumber], ["nan", notANumber], ["0x10", notANumber], ["1e", notANumber],
  [".", notANumber], ["-", notANumber], ["1.5.3", notANumber], ["1000 kbit", notANumber],
  ["2,5", decimalComma], [",5", decimalComma],
  ["3.4028235e38", number], ["3.5e38", tooLarge], ["1e39", tooLarge],
  ["0", notPositive], ["-0", notPositive], ["-2.5", notPositive], ["1e-46", notPositive], ["-1e39", notPositive],
];
for (const [verdicts, verdictOf, name] of [[mssVerdicts, program.mss_verdict, "mss"], [floatVerdicts, program.float_verdict, "float"]]) {
  for (const [text, expected] of verdicts) {
    const verdict = verdictOf(...place(text));
    if (verdict !== expected)
      fail(`${name} verdict of ${JSON.stringify(text)}: ${verdict}, expected ${expected}`);
  }
}

// A text far longer than the memory the module starts with.
const long = `1${"0".repeat(200000)}e-200000`;
if (program.float_value(...place(long)) !== 1)
  fail("a 200000-digit bandwidth is not read as 1");

const cases = spawn(casesProgram, [count], { stdio: ["ignore", "pipe", "pipe"] });
let seed = "";
cases.stderr.on("data", (data) => (seed += data));
let compared = 0;
for await (const line of createInterface({ input: cases.stdout })) {
  const [mssText, bandwidthText, latencyText] = line.split("\t", 3);
  const got = moduleLine(mssText, bandwidthText, latencyText);
  if (got !== line)
    fail(`native and module differ (${seed.trim()})\n    native ${JSON.stringify(line)}\n    module ${JSON.stringify(got)}`);
  compared += 1;
}
const status = await new Promise((resolve) => cases.on("close", resolve));
if (status !== 0 || compared !== Number(count))
  fail(`the cases program ended with ${status} after ${compared} cases`);

console.log(`module: ${compared} cases against the native program, ${failures} failures (${seed.trim()})`);
process.exit(failures === 0 ? 0 : 1);
