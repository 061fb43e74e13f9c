// The page carries its module and its texts gzip-compressed and needs them
// at once: its first window must show before the load event, and the
// platform's DecompressionStream only answers asynchronously. So the page
// decodes them itself, here: one gzip member (RFC 1952) around DEFLATE
// (RFC 1951). Whatever the member does not say exactly throws: a bad
// header, a broken block, a bit past the end, a wrong CRC32 or size.
function gunzip(bytes) {
  // The output takes the size that the trailer gives, or where that is more
  // than DEFLATE can make of the input (at best 258 bytes for two bits: a
  // one-bit length code and a one-bit distance code), that much; a wrong
  // size fails the final check, what went past the end being dropped.
  const isize = (bytes.at(-1) << 24 | bytes.at(-2) << 16 | bytes.at(-3) << 8 | bytes.at(-4)) >>> 0;
  const out = new Uint8Array(Math.min(isize, 1032 * bytes.length));
  let p = 0, hold = 0, have = 0, size = 0, last;
  const fail = (what) => {
    throw Error("gunzip: " + what);
  };
  // At least n bits (24 at most) in hold, the first one lowest, where the
  // input has them; whole bytes are taken in only as they are needed.
  const peek = (n) => {
    for (; have < n && p < bytes.length; have += 8) hold |= bytes[p++] << have;
    return hold & (1 << n) - 1;
  };
  // Takes n bits out of hold, giving back `value`.
  const drop = (n, value) => {
    n > have && fail("truncated");
    hold >>>= n;
    have -= n;
    return value;
  };
  const bits = (n) => drop(n, peek(n));
  // A canonical code from its symbols' lengths, as a function that reads
  // one symbol: a table indexed by the next bits as long as its longest
  // code, each entry a symbol and its length, or 0 for no code.
  // Over-subscribed lengths never make a code; an incomplete one is left to
  // the literal/length and distance codes with no length above one (a
  // single distance code takes one bit; none at all, a literal-only block),
  // as zlib reads RFC 1951.
  const code = (lengths, complete) => {
    const count = Array(16).fill(0), next = [];
    let left = 1, longest = 0;
    for (const length of lengths) count[length]++, longest = Math.max(longest, length);
    for (let length = 1, first = 0; length < 16; length++) {
      left = 2 * left - count[length];
      next[length] = first = first + (length > 1 && count[length - 1]) << 1;
    }
    if (left < 0 || left && (complete || longest > 1)) fail("code");
    const table = new Uint16Array(1 << longest);
    lengths.forEach((length, symbol) => {
      // The code, first bit lowest as it comes in; it fills each entry
      // whose low bits it is.
      let reversed = 0;
      for (let i = length, c = next[length]++; i--; c >>= 1) reversed = reversed << 1 | c & 1;
      for (; length && reversed < table.length; reversed += 1 << length) table[reversed] = symbol << 4 | length;
    });
    return () => {
      const entry = table[peek(longest)] || fail("code");
      return drop(entry & 15, entry >> 4);
    };
  };
  // A length's or a distance's offset from its base, extra bits read: the
  // first 2 << shift symbols step by one, then each next 1 << shift double
  // the step (a length's shift is 2, a distance's 1).
  const span = (symbol, shift) => {
    const group = 1 << shift, extra = (symbol >> shift || 1) - 1;
    return (symbol < group ? symbol : (group | symbol & group - 1) << extra) + bits(extra);
  };
  const word = () => bits(16) | bits(16) << 16;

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
      bits(have & 7);
      let n = bits(16);
      (n ^ bits(16)) == 0xffff || fail("stored");
      while (n--) out[size++] = bits(8);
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
      if (symbol < 256) out[size++] = symbol;
      else {
        symbol -= 257;
        symbol > 28 && fail("symbol");
        let n = symbol == 28 ? 258 : span(symbol, 2) + 3;
        symbol = distanceCode();
        symbol > 29 && fail("symbol");
        const distance = span(symbol, 1) + 1;
        distance > size && fail("distance");
        // Copied in pieces no longer than the distance, each apart from its source.
        for (let piece; n > 0; n -= piece, size += piece)
          out.copyWithin(size, size - distance, size - distance + (piece = Math.min(n, distance)));
      }
    }
  } while (!last);

  bits(have & 7);
  const crc = word();
  word() == size || fail("size");
  p < bytes.length && fail("trailing");
  // CRC32 by bytes, in two 16-bit halves: small integers stay cheap in an
  // engine's first tiers.
  const low = new Uint16Array(256), high = new Uint16Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 8; k--; ) c = c >>> 1 ^ 0xedb88320 & -(c & 1);
    low[n] = c;
    high[n] = c >>> 16;
  }
  let crcLow = 0xffff, crcHigh = 0xffff;
  for (let i = 0; i < size; ) {
    const index = (crcLow ^ out[i++]) & 255;
    crcLow = (crcLow >> 8 | (crcHigh & 255) << 8) ^ low[index];
    crcHigh = crcHigh >> 8 ^ high[index];
  }
  crc == ~(crcHigh << 16 | crcLow) || fail("CRC32");
  return out;
}
