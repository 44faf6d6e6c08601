// pixels.js - colour keys as the page picks and shows them.
//
// The frame layouts and the record's colour key are the host library's
// (qel.quantise shows a picture as a frame of a depth holds it; the record
// says what colorKey the library got). What is left here is the page's own
// question: which key names a pixel as the page shows it.
//
// Into 5-6-5 the library takes a channel c to floor(c * max / 255); a shown
// 5- or 6-bit value v is the nearest 8-bit value, (v * 255 + max / 2) / max.

const up5 = (v) => Math.floor((v * 255 + 15) / 31);
const up6 = (v) => Math.floor((v * 255 + 31) / 63);

// 8-bit values that the nearest expansion gives, back to their 5 or 6 bits.
const from5 = new Map(Array.from({ length: 32 }, (_, v) => [up5(v), v]));
const from6 = new Map(Array.from({ length: 64 }, (_, v) => [up6(v), v]));

/**
 * The key colour that names a pixel as the page shows it at `depth`. At 16
 * bits the shown channel is the nearest 8-bit value of its 5 or 6 bits, which
 * the library's truncating key conversion can take one below (shown 90 is
 * 5-bit 11, but floor(90 * 31 / 255) is 10): the key is the smallest 8-bit
 * value that converts to those bits instead.
 */
export function keyOfShownPixel(r, g, b, depth) {
  if (depth !== 16 || !from5.has(r) || !from6.has(g) || !from5.has(b)) return keyFromRgb(r, g, b);
  const least = (v, max) => Math.ceil((v * 255) / max);
  return keyFromRgb(least(from5.get(r), 31), least(from6.get(g), 63), least(from5.get(b), 31));
}

export const keyFromRgb = (r, g, b) => ((r << 16) | (g << 8) | b) >>> 0;
export const keyToHex = (key) => '#' + (key & 0xffffff).toString(16).padStart(6, '0');
export const keyFromHex = (hex) => parseInt(hex.slice(1), 16) >>> 0;
