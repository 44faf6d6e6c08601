// pixels.js - the page's pictures in the library's pixel layouts, and back.
//
// The page keeps every picture as canvas RGBA and stores it in the module's
// memory at the chosen depth, in the layouts every host of this project uses
// (include/qel_pixel_formats.h), with channel 0 (colour key bits 16..23) red
// throughout:
//
//   32 bits  little-endian 0x00RRGGBB: bytes B, G, R, X with X = 0. The key
//            is compared with the whole 32-bit pixel, so a set X byte would
//            make every overlay pixel miss the key.
//   24 bits  bytes B, G, R in memory. The library compares the key,
//            unconverted, with b0 << 16 | b1 << 8 | b2, so the colour
//            0xRRGGBB is the key 0xBBGGRR there.
//   16 bits  little-endian 5-6-5, red in bits 11..15.
//
// 8-bit channels become 5 or 6 bits by floor(c * max / 255), the library's
// own key conversion, so a key colour keys exactly the pixels it names; they
// come back to 8 bits by the nearest value, (v * 255 + max / 2) / max.

export const DEPTHS = [16, 24, 32];

export const bytesPerPixel = (depth) => depth >> 3;

/** Bytes per row: the pixels rounded up to 4, and 8 bytes of padding that the
 * library must leave alone (TBScroll copies it with the row). */
export const pitchFor = (width, depth) => Math.ceil((width * bytesPerPixel(depth)) / 4) * 4 + 8;

const down5 = (c) => Math.floor((c * 31) / 255);
const down6 = (c) => Math.floor((c * 63) / 255);
const up5 = (v) => Math.floor((v * 255 + 15) / 31);
const up6 = (v) => Math.floor((v * 255 + 31) / 63);

/** The library's PixelFormat for the page's layout at `depth` (QEL_FORMAT_RGB565,
 * QEL_FORMAT_BGR24 and QEL_FORMAT_XRGB32 of include/qel_pixel_formats.h). */
export function pixelFormatFor(depth) {
  if (depth === 16) return { shifts: [11, 5, 0], masks: [0xf800, 0x07e0, 0x001f], bitsPerPixel: 16 };
  // At 24 bits the masks are not used and the key is compared unconverted.
  return { shifts: [16, 8, 0], masks: [0xff0000, 0x00ff00, 0x0000ff], bitsPerPixel: depth };
}

/** The record's colorKey for the colour 0xRRGGBB at `depth`: the colour itself
 * at 16 and 32 bits (the library scales it into 5-6-5), its bytes turned round
 * at 24 bits. */
export function colorKeyFor(depth, rgb) {
  if (depth !== 24) return (rgb & 0xffffff) >>> 0;
  return (((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0;
}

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

/** Writes RGBA (width x height) into memory at `addr` with `pitch`. */
export function encodePicture(rgba, width, height, depth, u8, addr, pitch) {
  for (let y = 0; y < height; y++) {
    let s = y * width * 4;
    let d = addr + y * pitch;
    if (depth === 32) {
      for (let x = 0; x < width; x++, s += 4, d += 4) {
        u8[d] = rgba[s + 2]; u8[d + 1] = rgba[s + 1]; u8[d + 2] = rgba[s]; u8[d + 3] = 0;
      }
    } else if (depth === 24) {
      for (let x = 0; x < width; x++, s += 4, d += 3) {
        u8[d] = rgba[s + 2]; u8[d + 1] = rgba[s + 1]; u8[d + 2] = rgba[s];
      }
    } else {
      for (let x = 0; x < width; x++, s += 4, d += 2) {
        const v = (down5(rgba[s]) << 11) | (down6(rgba[s + 1]) << 5) | down5(rgba[s + 2]);
        u8[d] = v & 0xff; u8[d + 1] = v >> 8;
      }
    }
    u8.fill(0, d, addr + (y + 1) * pitch);
  }
}

/** Reads a picture from memory into RGBA (alpha 255) for a canvas. */
export function decodePicture(u8, addr, pitch, width, height, depth, rgba) {
  for (let y = 0; y < height; y++) {
    let s = addr + y * pitch;
    let d = y * width * 4;
    if (depth === 32) {
      for (let x = 0; x < width; x++, s += 4, d += 4) {
        rgba[d] = u8[s + 2]; rgba[d + 1] = u8[s + 1]; rgba[d + 2] = u8[s]; rgba[d + 3] = 255;
      }
    } else if (depth === 24) {
      for (let x = 0; x < width; x++, s += 3, d += 4) {
        rgba[d] = u8[s + 2]; rgba[d + 1] = u8[s + 1]; rgba[d + 2] = u8[s]; rgba[d + 3] = 255;
      }
    } else {
      for (let x = 0; x < width; x++, s += 2, d += 4) {
        const v = u8[s] | (u8[s + 1] << 8);
        rgba[d] = up5(v >> 11); rgba[d + 1] = up6((v >> 5) & 63); rgba[d + 2] = up5(v & 31); rgba[d + 3] = 255;
      }
    }
  }
}

/** The RGBA a picture shows once stored at `depth` (what the canvas will hold
 * where the library has copied it). */
export function quantise(rgba, width, height, depth) {
  const pitch = pitchFor(width, depth);
  const u8 = new Uint8Array(pitch * height);
  encodePicture(rgba, width, height, depth, u8, 0, pitch);
  const out = new Uint8ClampedArray(width * height * 4);
  decodePicture(u8, 0, pitch, width, height, depth, out);
  return out;
}

export const keyFromRgb = (r, g, b) => ((r << 16) | (g << 8) | b) >>> 0;
export const keyToHex = (key) => '#' + (key & 0xffffff).toString(16).padStart(6, '0');
export const keyFromHex = (hex) => parseInt(hex.slice(1), 16) >>> 0;
