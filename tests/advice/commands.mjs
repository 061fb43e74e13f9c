// The commands of the "How to set the window" section for each fragment,
// from the page's own commands module (web/commands.js) and the page's
// WebAssembly module, as the page reads the three fields: prints
// {fragment: [window, {id: command}]}, the window the page headlines and
// each command's text ("" where the page shows none), its messages in the
// language given (en or pl).
// Usage: node commands.mjs okmiar.wasm LANGUAGE FRAGMENT...
import { readFile } from "node:fs/promises";
import { commands } from "../../web/commands.js";

const [modulePath, language, ...fragments] = process.argv.slice(2);
const { said } = JSON.parse(await readFile(new URL("../../web/texts.json", import.meta.url), "utf8"))[language];
const { instance } = await WebAssembly.instantiate(await readFile(modulePath));
const program = instance.exports;
program._initialize();

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const units = { kbit: 0, mbit: 1, gbit: 2 };
const english = 0;
// A field's value as the page takes it: from the text the module writes
// behind the field where it writes one, else from the text as typed.
function value(text, unit, kind) {
  const utf8 = encoder.encode(text);
  const address = program.text_space(utf8.length);
  const out = address + utf8.length;
  new Uint8Array(program.memory.buffer, address, utf8.length).set(utf8);
  const packed = unit === undefined ? program.mss_field(address, utf8.length, english, out)
    : program.unit_field(address, utf8.length, kind, units[unit], english, out);
  if ((packed & 0xff) !== 0)
    throw new Error(`${JSON.stringify(text)} is not a number to the page`);
  const written = packed >>> 8;
  if (unit !== undefined)
    return program.float_value(out, written);
  return written ? program.mss_value(out, written) : program.mss_value(address, utf8.length);
}

const result = {};
for (const fragment of fragments) {
  const fields = new URLSearchParams(fragment);
  const link = {
    mss: value(fields.get("mss")),
    bandwidth: value(fields.get("bw"), fields.get("unit") ?? "kbit", 0),
    latency: value(fields.get("rtt"), "kbit", 1),
  };
  const rwin = program.window(link.mss, link.bandwidth, link.latency);
  result[fragment] = [program.usable_window(rwin), commands(program, link, rwin, said)];
}
process.stdout.write(`${JSON.stringify(result, null, 1)}\n`);
