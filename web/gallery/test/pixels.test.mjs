// The page's key picking against the library's key conversion: a pixel as
// the page shows it at 16 bits (each 5- or 6-bit value at its nearest 8-bit
// value) keys exactly the stored pixel it came from. Plain Node, no browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyOfShownPixel } from '../src/pixels.js';

test('a shown pixel keys itself at 16 bits, and is its own key at 24 and 32', () => {
  const shown = (v, max) => Math.floor((v * 255 + max / 2) / max);  // the nearest 8-bit value
  const convert = (c, max) => Math.floor((c * max) / 255);           // the library's truncation
  for (let v = 0; v < 64; v++) {
    const [r5, g6, b5] = [v % 32, v, (v * 7) % 32];
    const key = keyOfShownPixel(shown(r5, 31), shown(g6, 63), shown(b5, 31), 16);
    assert.deepEqual([convert((key >> 16) & 255, 31), convert((key >> 8) & 255, 63), convert(key & 255, 31)], [r5, g6, b5],
      `5-6-5 ${r5},${g6},${b5}`);
  }
  for (const depth of [24, 32]) assert.equal(keyOfShownPixel(90, 1, 254, depth), 0x5a01fe);
});
