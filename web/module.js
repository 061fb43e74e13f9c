// The module and the texts: the program compiled to WebAssembly, every
// text of the page in each language, and the numbers written as the
// language writes them. Every figure that the console program would give
// comes from the program itself; the rooms above carry texts in and format
// what comes back.
//
// moduleText() and textTables() are put in by the build after all the
// code (cmake/inline-page.cmake), so that gzip finds the code's ids and
// classes in the markup above it; MODULE_KEY is the key of the module's
// text.

// fill() is the commands' too, which import nothing else of the page.
export { fill } from "./fill.js";

// The module's bytes, each a character of the string XOR a key, which
// leaves fewer characters to escape.
const bytes = Uint8Array.from(moduleText(), (c) => c.charCodeAt(0) ^ MODULE_KEY);
export const decoder = new TextDecoder();
export const encoder = new TextEncoder();
// Every text of the page, one table per language, and the copy buttons'
// names. Texts with markup hold only the page's own words and figures; a
// message may quote what the user typed and is never markup.
export const texts = textTables();
// Compiled at once, so that the first window shows before the page's load
// event; a browser that refuses that on its main thread compiles it in the
// background.
let instance;
try {
  instance = new WebAssembly.Instance(new WebAssembly.Module(bytes));
} catch (error) {
  if (!(error instanceof RangeError))
    throw error;
  ({ instance } = await WebAssembly.instantiate(bytes));
}
export const program = instance.exports;
program._initialize();

// In the order of grouping in src/fields.h.
export const groupings = { en: 0, pl: 1 };
export let language = "pl";
export let words;
export function useLanguage(name) {
  language = name;
  words = texts[name];
}

// A figure far beyond any link, of 13 digits or more, in powers of ten, to
// three figures: 1,28 × 10²¹.
export function format(n, digits = 0) {
  if (Math.abs(n) < 1e12)
    return new Intl.NumberFormat(language, { maximumFractionDigits: digits }).format(n);
  const [mantissa, power] = n.toExponential(2).split("e");
  return `${format(Number(mantissa), 2)} × 10${String(Number(power)).replace(/./g, (c) => "⁰¹²³⁴⁵⁶⁷⁸⁹"[c] ?? "⁻")}`;
}
// A number and its unit never part at the end of a line.
export const bytesText = (n, digits = 0) => `${format(n, digits)}\u00a0B`;
// A number of bytes as the result writes the product: three figures below
// 1000.
export const bytesFigure = (n) => (n < 1000 ? format(Number(n.toPrecision(3)), 20) : format(Math.round(n)));
export const productText = (bytes) => (bytes < 1 ? words.below_one_byte : `${bytesFigure(bytes)}\u00a0B`);
