// The page's gunzip against node's zlib: members that zlib and the system's
// gzip write, members written here block by block (a distance of 32768, a
// single distance code or none, which zlib never writes), and damaged ones,
// each of which must throw its own error.
// Usage: node inflate_test.mjs web/inflate.js
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const source = readFileSync(process.argv[2] ?? join(root, "web/inflate.js"), "utf8");
const gunzip = new Function(`${source}\nreturn gunzip;`)();

// A line for each case that fails (one at most for a case).
let cases = 0;
const failures = [];
const fail = (message) => failures.push(message);

// A gzip member's bits, the first one lowest in each byte.
function writer() {
  const bytes = [];
  let count = 0;
  const bits = (value, n) => {
    for (let i = 0; i < n; ++i, ++count) {
      if (count % 8 === 0)
        bytes.push(0);
      bytes[bytes.length - 1] |= ((value >> i) & 1) << count % 8;
    }
  };
  // A Huffman code goes out from its highest bit.
  const code = ([value, length]) => {
    for (let i = length - 1; i >= 0; --i)
      bits(value >> i, 1);
  };
  const align = () => (count = bytes.length * 8);
  return { bits, code, align, bytes };
}

// The canonical codes of RFC 1951's 3.2.2 for a list of lengths.
function canonical(lengths) {
  const next = [0];
  for (let length = 1, code = 0; length < 16; ++length) {
    code = (code + lengths.filter((l) => l === length - 1 && l > 0).length) << 1;
    next[length] = code;
  }
  return lengths.map((length) => [length ? next[length]++ : 0, length]);
}

const lengthBases = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
const lengthExtra = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const distanceBases = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073,
  4097, 6145, 8193, 12289, 16385, 24577];
const distanceExtra = distanceBases.map((_, i) => Math.max(0, (i >> 1) - 1));
const symbolOf = (bases, value) => bases.findLastIndex((base) => base <= value);

// A block's items: a byte is a literal, [length, distance] a match, and
// { symbol } a literal/length symbol as it stands (with { distanceSymbol }
// after it when it is a length).
function items(out, literals, distances, list) {
  for (const item of list) {
    if (typeof item === "number") {
      out.code(literals[item]);
    } else if (Array.isArray(item)) {
      const [length, distance] = item;
      const l = symbolOf(lengthBases, length);
      out.code(literals[257 + l]);
      out.bits(length - lengthBases[l], lengthExtra[l]);
      const d = symbolOf(distanceBases, distance);
      out.code(distances[d]);
      out.bits(distance - distanceBases[d], distanceExtra[d]);
    } else {
      out.code(literals[item.symbol]);
      if (item.distanceSymbol !== undefined)
        out.code(distances[item.distanceSymbol]);
    }
  }
  out.code(literals[256]);
}

const fixedLiterals = canonical(Array.from({ length: 288 }, (_, i) => (i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8)));
const fixedDistances = canonical(Array(32).fill(5));

function fixedBlock(out, list, last = true) {
  out.bits(last, 1);
  out.bits(1, 2);
  items(out, fixedLiterals, fixedDistances, list);
}

function storedBlock(out, data, last = false) {
  out.bits(last, 1);
  out.bits(0, 2);
  out.align();
  out.bits(data.length, 16);
  out.bits(~data.length, 16);
  out.bytes.push(...data);
  out.align();
}

// A dynamic block whose lengths go out one code-length symbol each, or as
// `run` says ([16, 17 or 18, extra bits' value] items and plain lengths).
// The code lengths' code: 0-12 in four bits, 13-18 in five.
const lengthsOrder = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
function dynamicBlock(out, { literals, distances, list, lengthsLengths = [...Array(13).fill(4), ...Array(6).fill(5)], run }) {
  out.bits(1, 1);
  out.bits(2, 2);
  out.bits(literals.length - 257, 5);
  out.bits(distances.length - 1, 5);
  out.bits(19 - 4, 4);
  for (const symbol of lengthsOrder)
    out.bits(lengthsLengths[symbol], 3);
  const lengthsCode = canonical(lengthsLengths);
  for (const item of run ?? [...literals, ...distances]) {
    const [symbol, extra] = Array.isArray(item) ? item : [item];
    out.code(lengthsCode[symbol]);
    if (symbol > 15)
      out.bits(extra, [2, 3, 7][symbol - 16]);
  }
  items(out, canonical(literals), canonical(distances), list);
}

// Its CRC32 as zlib works it out.
const crc32 = (data) => zlib.gzipSync(data).subarray(-8).readUInt32LE();

// A member around blocks written by `write`, its trailer for `data`.
function member(write, data) {
  const out = writer();
  out.bytes.push(0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3);
  write(out);
  out.align();
  const trailer = Buffer.alloc(8);
  trailer.writeUInt32LE(crc32(data), 0);
  trailer.writeUInt32LE(data.length, 4);
  return Buffer.concat([Buffer.from(out.bytes), trailer]);
}

function decodes(name, gzipped, expected) {
  ++cases;
  let decoded;
  try {
    decoded = gunzip(new Uint8Array(gzipped));
  } catch (error) {
    return fail(`${name}: ${error.message}`);
  }
  if (!(decoded instanceof Uint8Array))
    return fail(`${name}: gives ${Object.prototype.toString.call(decoded)}, not a Uint8Array`);
  const reference = zlib.gunzipSync(gzipped);
  if (!reference.equals(Buffer.from(expected)))
    return fail(`${name}: the test's own member decodes in zlib to something else`);
  if (!reference.equals(decoded))
    fail(`${name}: ${decoded.length} bytes decoded, not the ${reference.length} that zlib gives`);
}

const repositoryFile = readFileSync(join(root, "web/okmiar.js"));
const text = Buffer.from("Twoje RWIN: 20440 — okno odbioru TCP, zaokrąglone do parzystej liczby segmentów.\n".repeat(40));
const random = randomBytes(70000);
const large = Buffer.concat([repositoryFile, random.subarray(0, 30000), text, Buffer.from(repositoryFile).reverse(), Buffer.alloc(50000, 7)]);
const { Z_FIXED, Z_HUFFMAN_ONLY } = zlib.constants;

// Round trips through zlib.
for (const [name, data, options] of [
  ["empty", Buffer.alloc(0), { level: 9 }],
  ["one byte", Buffer.from("x"), { level: 9 }],
  ["a text", text, { level: 9 }],
  ["a run of one byte (length 258, distance 1)", Buffer.alloc(5000, "a"), { level: 9 }],
  ["random bytes, stored", random, { level: 0 }],
  ["random bytes at level 9", random, { level: 9 }],
  ["several blocks over 64 KiB", large, { level: 6 }],
  ["several stored blocks over 64 KiB", large, { level: 0 }],
  ["web/okmiar.js at level 1", repositoryFile, { level: 1 }],
  ["web/okmiar.js at level 6", repositoryFile, { level: 6 }],
  ["web/okmiar.js at level 9", repositoryFile, { level: 9 }],
  ["web/okmiar.js in fixed codes", repositoryFile, { level: 9, strategy: Z_FIXED }],
  ["web/okmiar.js in Huffman codes alone", repositoryFile, { level: 9, strategy: Z_HUFFMAN_ONLY }],
])
  decodes(name, zlib.gzipSync(data, options), data);

let systemGzip;
try {
  systemGzip = execFileSync("gzip", ["-9n"], { input: text });
} catch (error) {
  ++cases;
  fail(`gzip -9n: ${error.message}`);
}
if (systemGzip)
  decodes("gzip -9n", systemGzip, text);

// A header with every optional field.
{
  const body = zlib.gzipSync(text).subarray(10);
  const header = Buffer.from([0x1f, 0x8b, 8, 2 | 4 | 8 | 16, 1, 2, 3, 4, 2, 3, 5, 0, 0xaa, 0xbb, 0xcc, 0xdd, 0xee,
    ...Buffer.from("okmiar.txt\0komentarz\0")]);
  const headerCrc = Buffer.alloc(2);
  headerCrc.writeUInt16LE(crc32(header) & 0xffff);
  decodes("FEXTRA, FNAME, FCOMMENT and FHCRC", Buffer.concat([header, headerCrc, body]), text);
}

// Blocks that zlib writes no such way.
const window = randomBytes(32768);
const abc = Buffer.from("abc");
const distances = distanceBases.flatMap((base, i) => [base, base + (1 << distanceExtra[i]) - 1]);
const matches = Array.from({ length: 256 }, (_, i) => [3 + i, distances[i % distances.length]]);
const copied = (start, list) => {
  const out = [...start];
  for (const [length, distance] of list)
    for (let n = length; n--; )
      out.push(out.at(-distance));
  return Buffer.from(out);
};
for (const [name, write, data] of [
  ["a distance of 32768 across a stored block",
    (out) => (storedBlock(out, window), fixedBlock(out, [[258, 32768], [3, 32768]])),
    Buffer.concat([window, window.subarray(0, 258), window.subarray(258, 261)])],
  ["every length, each distance symbol's first and last",
    (out) => (storedBlock(out, window), fixedBlock(out, matches)), copied(window, matches)],
  ["a single distance code, one bit long", (out) => dynamicBlock(out, {
    literals: [...Array(97).fill(0), 2, 2, ...Array(157).fill(0), 2, 2], distances: [1],
    list: [97, 98, [3, 1]] }), Buffer.from("abbbb")],
  ["no distance code, a literal-only block", (out) => dynamicBlock(out, {
    literals: [...Array(97).fill(0), 1, 2, ...Array(157).fill(0), 2], distances: [0],
    list: [97, 98, 97] }), Buffer.from("aba")],
  ["code lengths in runs (16, 17, 18)", (out) => dynamicBlock(out, {
    literals: [...Array(97).fill(0), 3, 3, 3, 3, ...Array(155).fill(0), 3, 3, 3, 3], distances: [1],
    run: [[18, 97 - 11], 3, [16, 0], [18, 138 - 11], [17, 10 - 3], [17, 7 - 3], 3, [16, 0], 1], list: [98, [4, 1]] }),
    Buffer.from("bbbbb")],
])
  decodes(name, member(write, data), data);

// Damaged members, each with the error that it must throw.
const good = zlib.gzipSync(text, { level: 9 });
const stored = zlib.gzipSync(abc, { level: 0 });
const changed = (bytes, at, value) => {
  const copy = Buffer.from(bytes);
  copy[at < 0 ? copy.length + at : at] = value(copy.at(at));
  return copy;
};
// A literal-only block of "ab" (lengths 1, 2, 2: 97, 98 and the end) with
// another literal/length code.
const dynamic = (literals, extra = {}) => member((out) => dynamicBlock(out, { literals, distances: [1], list: [97], ...extra }),
  Buffer.from("a"));
const withLiterals = (lengths) => [...Array(97).fill(0), ...lengths.slice(0, 2), ...Array(157).fill(0), ...lengths.slice(2)];
const fixed = (list, data) => member((out) => fixedBlock(out, list), Buffer.from(data));
const damaged = [
  ["a first byte other than 0x1f", changed(good, 0, (x) => x ^ 1), /magic/],
  ["a second byte other than 0x8b", changed(good, 1, (x) => x ^ 0x80), /magic/],
  ["a method other than deflate", changed(good, 2, () => 7), /magic/],
  ...[0x20, 0x40, 0x80].map((bit) => [`reserved flag bit ${bit.toString(16)}`, changed(good, 3, (x) => x | bit), /flags/]),
  ["block type 3", Buffer.concat([good.subarray(0, 10), Buffer.from([0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0])]), /type/],
  ["a stored block whose NLEN is not LEN's complement", changed(stored, 13, (x) => x ^ 1), /stored/],
  ...[0, 2, 9, 12, 40, good.length - 9, good.length - 8, good.length - 5, good.length - 1].map((length) =>
    [`the member cut to ${length} bytes`, good.subarray(0, length), /truncated/]),
  ["a stored block cut short", stored.subarray(0, 16), /truncated/],
  ["a file name with no end", Buffer.from([0x1f, 0x8b, 8, 8, 0, 0, 0, 0, 0, 3, 0x61, 0x62]), /truncated/],
  ["a changed CRC32 byte", changed(good, -6, (x) => x ^ 0x10), /CRC32/],
  ["a changed ISIZE", changed(good, -4, (x) => x + 1), /size/],
  ["a byte after the member", Buffer.concat([good, Buffer.from([0])]), /trailing/],
  ["an over-subscribed literal/length code", dynamic(withLiterals([1, 1, 1])), /code/],
  ["an incomplete literal/length code with two-bit codes", dynamic(withLiterals([2, 2, 2])), /code/],
  ["an over-subscribed distance code", dynamic(withLiterals([1, 2, 2]), { distances: [1, 1, 1] }), /code/],
  ["an incomplete distance code with two-bit codes", dynamic(withLiterals([1, 2, 2]), { distances: [2, 2] }), /code/],
  ["an incomplete code lengths' code", dynamic(withLiterals([1, 2, 2]), { lengthsLengths: Array(19).fill(5) }), /code/],
  // Read as zlib reads it not, its single code (16) would decode from the
  // literal code's first bit, a 0, and throw "repeat".
  ["a code lengths' code of a single one-bit code", dynamic(withLiterals([1, 2, 2]), {
    lengthsLengths: Array.from({ length: 19 }, (_, i) => +(i === 16)), run: [] }), /code/],
  ["a repeat with no length before it", dynamic(withLiterals([1, 2, 2]), { run: [[16, 0]] }), /repeat/],
  ["lengths repeated past the last code", dynamic(withLiterals([1, 2, 2]), { run: [[18, 127], [18, 127], [18, 127]] }), /repeat/],
  ["a missing end-of-block code", dynamic(withLiterals([1, 1, 0])), /code|truncated/],
  ...[286, 287].map((symbol) => [`length symbol ${symbol}`, fixed([97, { symbol, distanceSymbol: 0 }], "aaaa"), /symbol/]),
  ...[30, 31].map((symbol) => [`distance symbol ${symbol}`, fixed([97, { symbol: 257, distanceSymbol: symbol }], "aaaa"), /symbol/]),
  // Its trailer is for what reading before the output would give.
  ["a distance one farther back than the output", fixed([97, [3, 2]], [97, 0, 97, 0]), /distance/],
  ["a match at the start", fixed([[3, 1]], [0, 0, 0]), /distance/],
];
for (const [name, bytes, error] of damaged) {
  ++cases;
  let decoded;
  try {
    decoded = gunzip(new Uint8Array(bytes));
  } catch (thrown) {
    if (!(thrown instanceof Error) || !error.test(thrown.message))
      fail(`${name}: threw ${thrown}, not ${error}`);
    continue;
  }
  fail(`${name}: gave ${decoded.length} bytes instead of throwing ${error}`);
}

for (const failure of failures)
  console.log(`FAIL: ${failure}`);
console.log(`gunzip: ${cases - failures.length} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
