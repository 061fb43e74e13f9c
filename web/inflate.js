// The page carries its module and its texts gzip-compressed and needs them
// at once: its first window must show before the load event, and the
// platform's DecompressionStream only answers asynchronously. So the page
// decodes them itself, here: one gzip member (RFC 1952) around DEFLATE
// (RFC 1951), read a bit at a time, each canonical code decoded from its
// count of codes of each length. Whatever the member does not say exactly
// throws: a bad header, a broken block, a bit past the end, a wrong CRC32
// or size.
function gunzip(bytes) {
  let p = 0, b = 0, last;
  const out = [];
  const fail = (what) => {
    throw Error("gunzip: " + what);
  };
  // The next n bits, the first one lowest.
  const bits = (n) => {
    let value = 0;
    for (let i = 0; i < n; b = b + 1 & 7, b || p++) {
      p < bytes.length || fail("truncated");
      value |= (bytes[p] >> b & 1) << i++;
    }
    return value;
  };
  const byteAlign = () => b && (b = 0, p++);
  // A canonical code from its symbols' lengths, as a function that reads
  // one symbol. Over-subscribed lengths never make a code; an incomplete
  // one is left to the literal/length and distance codes with no length
  // above one (a single distance code takes one bit; none at all, a
  // literal-only block), as zlib reads RFC 1951.
  const code = (lengths, complete) => {
    const count = Array(16).fill(0);
    let left = 1;
    for (const length of lengths) count[length]++;
    for (let length = 1; length < 16; length++) left = 2 * left - count[length];
    if (left < 0 || left && (complete || lengths.some((length) => length > 1))) fail("code");
    // Code order: by length, then by symbol (sort is stable).
    const symbols = [...lengths.keys()].filter((symbol) => lengths[symbol]).sort((x, y) => lengths[x] - lengths[y]);
    // `offset`: the code read so far less the first code of its length.
    return () => {
      for (let length = 0, offset = 0, index = 0; ++length < 16; ) {
        offset = 2 * offset + bits(1);
        const n = count[length];
        if (offset < n) return symbols[index + offset];
        index += n;
        offset -= n;
      }
      fail("code");
    };
  };
  // A length's or a distance's offset from its base, extra bits read: the
  // first 2 << shift symbols step by one, then each next 1 << shift double
  // the step (a length's shift is 2, a distance's 1).
  const span = (symbol, shift) => {
    const group = 1 << shift, extra = (symbol >> shift || 1) - 1;
    return (symbol < group ? symbol : (group | symbol & group - 1) << extra) + bits(extra);
  };

  // ID1, ID2 and CM (deflate); then FLG, MTIME, XFL, OS and what FLG adds.
  bits(24) == 0x088b1f || fail("magic");
  const flags = bits(8);
  flags > 31 && fail("flags");
  p += 6;
  if (flags & 4) p += bits(16);
  if (flags & 8) while (bits(8));
  if (flags & 16) while (bits(8));
  p += flags & 2;

  do {
    last = bits(1);
    const type = bits(2);
    if (type == 0) {
      byteAlign();
      let n = bits(16);
      (n ^ bits(16)) == 0xffff || fail("stored");
      while (n--) out.push(bits(8));
      continue;
    }
    type > 2 && fail("type");
    let lengths = [], literals = 288;
    if (type == 1)
      for (let i = 0; i < 320; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : i < 288 ? 8 : 5;
    else {
      literals = bits(5) + 257;
      const all = literals + bits(5) + 1, count = bits(4) + 4, lengthsLengths = Array(19).fill(0);
      // The code lengths' own lengths come in the order 16, 17, 18, 0, 8, 7, 9, 6, 10, ...
      for (let i = 0; i < count; i++) lengthsLengths["PQR@HGIFJEKDLCMBNAO".charCodeAt(i) - 64] = bits(3);
      const lengthsCode = code(lengthsLengths, 1);
      while (lengths.length < all) {
        let length = lengthsCode(), n = 1;
        // 16 repeats the last length 3-6 times, 17 and 18 give 3-10 and 11-138 zeros.
        if (length > 15) {
          n = length > 17 ? 11 + bits(7) : 3 + bits(length - 14);
          length = length > 16 ? 0 : lengths.at(-1) ?? fail("repeat");
        }
        lengths.length + n > all && fail("repeat");
        while (n--) lengths.push(length);
      }
    }
    const distanceCode = code(lengths.splice(literals)), literalCode = code(lengths);
    for (let symbol; (symbol = literalCode()) != 256; ) {
      if (symbol < 256) out.push(symbol);
      else {
        symbol -= 257;
        symbol > 28 && fail("symbol");
        let n = symbol == 28 ? 258 : span(symbol, 2) + 3;
        symbol = distanceCode();
        symbol > 29 && fail("symbol");
        const distance = span(symbol, 1) + 1;
        distance > out.length && fail("distance");
        while (n--) out.push(out[out.length - distance]);
      }
    }
  } while (!last);

  byteAlign();
  let crc = -1;
  for (const byte of out) {
    crc ^= byte;
    for (let k = 8; k--; ) crc = crc >>> 1 ^ 0xedb88320 & -(crc & 1);
  }
  bits(32) == ~crc || fail("CRC32");
  bits(32) == (out.length | 0) || fail("size");
  p < bytes.length && fail("trailing");
  return new Uint8Array(out);
}
