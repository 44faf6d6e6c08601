// The page's pixel layouts against the project's one definition of them,
// include/qel_pixel_formats.h, read from the header itself; and the round
// trips the page relies on. Plain Node, no browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO_ROOT } from '../tools/static-server.mjs';
import { pixelFormatFor, colorKeyFor, keyOfShownPixel, encodePicture, decodePicture, pitchFor } from '../src/pixels.js';

test('the page uses the PixelFormats of include/qel_pixel_formats.h', () => {
  const header = readFileSync(join(REPO_ROOT, 'include/qel_pixel_formats.h'), 'utf8');
  const formats = {};
  // static const PixelFormat NAME = {{0}, shift0, shift1, shift2, 0, bitsPerPixel, mask0, mask1, mask2};
  for (const m of header.matchAll(/static const PixelFormat (\w+) = \{\{0\},([^}]*)\};/g)) {
    const [s0, s1, s2, , bpp, m0, m1, m2] = m[2].split(',').map((v) => Number(v.trim().replace(/u$/i, '')));
    // The first of each depth is the one qel_pixel_format() hands out (the
    // header's later RGBX32 is the frei0r plugins' video layout).
    formats[bpp] ??= { shifts: [s0, s1, s2], masks: [m0, m1, m2], bitsPerPixel: bpp };
  }
  assert.deepEqual(Object.keys(formats).map(Number), [16, 24, 32]);
  for (const depth of [16, 24, 32]) assert.deepEqual(pixelFormatFor(depth), formats[depth], `${depth} bits`);
});

test('colour keys: the colour itself at 16 and 32 bits, its bytes turned round at 24', () => {
  for (const [depth, rgb, key] of [[16, 0xff00ff, 0xff00ff], [32, 0x123456, 0x123456], [24, 0x123456, 0x563412],
    [24, 0xff00ff, 0xff00ff], [32, 0xff123456, 0x123456]]) {
    assert.equal(colorKeyFor(depth, rgb), key, `${depth} bits, 0x${rgb.toString(16)}`);
  }
});

test('a picture stored and read back: 24 and 32 bits unchanged, 16 bits by the nearest value; a shown pixel keys itself', () => {
  // Every 8-bit value in each channel, with B-G-R bytes at 24 bits.
  const width = 256, height = 1;
  const rgba = new Uint8ClampedArray(width * 4);
  for (let x = 0; x < width; x++) rgba.set([x, 255 - x, (x * 7) & 255, 255], 4 * x);
  for (const depth of [16, 24, 32]) {
    const pitch = pitchFor(width, depth);
    const memory = new Uint8Array(pitch);
    encodePicture(rgba, width, height, depth, memory, 0, pitch);
    if (depth === 24) assert.deepEqual([...memory.subarray(3, 6)], [7, 254, 1]);
    const back = new Uint8ClampedArray(width * 4);
    decodePicture(memory, 0, pitch, width, height, depth, back);
    for (let x = 0; x < width; x++) {
      const [r, g, b] = back.subarray(4 * x, 4 * x + 3);
      if (depth !== 16) {
        assert.deepEqual([r, g, b], [...rgba.subarray(4 * x, 4 * x + 3)]);
        continue;
      }
      const v = memory[2 * x] | (memory[2 * x + 1] << 8);
      const [r5, g6, b5] = [v >> 11, (v >> 5) & 63, v & 31];
      assert.deepEqual([r, g, b], [Math.floor((r5 * 255 + 15) / 31), Math.floor((g6 * 255 + 31) / 63), Math.floor((b5 * 255 + 15) / 31)]);
      // The library's key conversion (truncating) takes the picked key back to the stored pixel.
      const key = keyOfShownPixel(r, g, b, 16);
      const converted = (Math.floor((((key >> 16) & 255) * 31) / 255) << 11) | (Math.floor((((key >> 8) & 255) * 63) / 255) << 5)
        | Math.floor(((key & 255) * 31) / 255);
      assert.equal(converted, v, `shown ${r},${g},${b}`);
    }
  }
});
