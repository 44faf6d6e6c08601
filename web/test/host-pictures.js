// host-pictures.js - the C++ host library's built-in pictures and masks
// (tools/host/picture.cpp, builtin_picture and builtin_mask), drawn again
// here so that the page's host can be checked against the frame-at cases that
// the C++ tests share. Same arithmetic in doubles, same truncations; the
// pictures come out as canvas RGBA (alpha 255), the masks as grey bytes.

const PI = 3.14159265358979323846;

function hsv(h, s, v) {
  h = ((((h % 360) + 360) % 360) / 60);
  const i = Math.trunc(h);
  const f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: return [v, t, p];
    case 1: return [q, v, p];
    case 2: return [p, v, t];
    case 3: return [p, q, v];
    case 4: return [t, p, v];
    default: return [v, p, q];
  }
}

const toByte = (c) => Math.trunc(Math.min(1, Math.max(0, c)) * 255 + 0.5);

function lattice(x, y, seed) {
  let h = (Math.imul(x, 0x8da6b343) ^ Math.imul(y, 0xd8163841) ^ Math.imul(seed, 0xcb1ab31f)) >>> 0;
  h = (h ^ (h >>> 13)) >>> 0;
  h = Math.imul(h, 0x5bd1e995) >>> 0;
  h = (h ^ (h >>> 15)) >>> 0;
  return (h & 0xffffff) / 0xffffff;
}

function valueNoise(x, y, seed) {
  const x0 = Math.floor(x), y0 = Math.floor(y);
  let fx = x - x0, fy = y - y0;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const a = lattice(x0, y0, seed), b = lattice(x0 + 1, y0, seed);
  const c = lattice(x0, y0 + 1, seed), d = lattice(x0 + 1, y0 + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

/** builtin_picture(which, width, height, keyHoles, keyRgb) as RGBA. */
export function hostPicture(which, width, height, keyHoles = false, keyRgb = 0xff00ff) {
  const rgba = new Uint8ClampedArray(width * height * 4);
  const w = Math.max(width, 1), h = Math.max(height, 1);
  const cx = w / 2, cy = h / 2, scale = Math.min(w, h);
  const to = which === 'to';
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const u = x / w, v = y / h;
      let c;
      if (!to) {
        let hue = 20 + 200 * u + 40 * v;
        let val = 0.45 + 0.45 * (1 - v);
        for (let s = 0; s < 3; s++) {
          const sx = w * (0.2 + 0.3 * s), sy = h * (0.35 + 0.2 * (s % 2));
          const d = Math.hypot(x - sx, y - sy) / (0.18 * scale);
          if (d < 1) {
            val += 0.35 * (1 - d * d);
            hue += 30 * (1 - d);
          }
        }
        const cell = Math.max(4, Math.trunc(width / 10));
        const odd = ((Math.trunc(x / cell) + Math.trunc(y / cell)) & 1) === 1;
        const sat = odd ? 0.85 : 0.6;
        if (odd) val *= 0.85;
        if (x % 8 === 0 || y % 8 === 0) val *= 0.7;
        if (!odd && (x + y) % 4 === 0) val *= 0.8;
        c = hsv(hue, sat, Math.min(val, 1));
      } else {
        const dx = x - cx, dy = y - cy, r = Math.hypot(dx, dy);
        const hue = (Math.atan2(dy, dx) * 180) / PI + r * 0.6;
        let val = 0.55 + 0.35 * Math.cos((r * 2 * PI) / (scale / 6));
        const band = Math.trunc((x + y) / Math.max(6, scale / 8));
        const sat = band % 2 ? 0.9 : 0.55;
        if (x % 4 === 1 && y % 4 === 1) val = Math.min(1, val + 0.3);
        c = hsv(hue, sat, val);
      }
      const p = 4 * (y * width + x);
      rgba[p] = toByte(c[0]);
      rgba[p + 1] = toByte(c[1]);
      rgba[p + 2] = toByte(c[2]);
      rgba[p + 3] = 255;
    }
  }
  if (to && keyHoles) {
    const discs = [[0.25, 0.3, 0.14], [0.72, 0.28, 0.1], [0.5, 0.72, 0.16], [0.85, 0.78, 0.07]];
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        for (const [dx, dy, dr] of discs) {
          if (Math.hypot(x - dx * w, y - dy * h) < dr * scale) {
            const p = 4 * (y * width + x);
            rgba[p] = (keyRgb >> 16) & 255;
            rgba[p + 1] = (keyRgb >> 8) & 255;
            rgba[p + 2] = keyRgb & 255;
          }
        }
      }
    }
  }
  return rgba;
}

/** builtin_mask(name, width, height) as grey bytes. */
export function hostMask(name, width, height) {
  const w = Math.max(width, 1), h = Math.max(height, 1);
  const cx = (w - 1) / 2, cy = (h - 1) / 2;
  const field = new Float64Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const dx = x - cx, dy = y - cy;
      let value;
      if (name === 'linear') value = width > 1 ? x / (w - 1) : 0;
      else if (name === 'radial') value = Math.hypot(dx, dy) / Math.max(Math.hypot(cx, cy), 1e-9);
      else if (name === 'diamond') value = (Math.abs(dx) / Math.max(cx, 1e-9) + Math.abs(dy) / Math.max(cy, 1e-9)) / 2;
      else if (name === 'noise') {
        const s = 8 / Math.min(w, h);
        value = 0.55 * valueNoise(x * s, y * s, 1) + 0.3 * valueNoise(x * s * 2.1, y * s * 2.1, 2)
          + 0.15 * valueNoise(x * s * 4.3, y * s * 4.3, 3);
      } else if (name === 'clock') {
        const a = Math.atan2(dx, -dy);
        value = (a < 0 ? a + 2 * PI : a) / (2 * PI);
      } else throw new Error(`no mask named ${name}`);
      field[y * width + x] = value;
    }
  }
  let low = Infinity, high = -Infinity;
  for (const v of field) { low = Math.min(low, v); high = Math.max(high, v); }
  if (field.length === 0) { low = 0; high = 1; }
  const span = Math.max(high - low, 1e-12);
  const grey = new Uint8Array(field.length);
  for (let i = 0; i < field.length; i++) grey[i] = Math.trunc(Math.min(1, Math.max(0, (field[i] - low) / span)) * 255 + 0.5);
  return grey;
}

/** FNV-1a, 32 bits, over bytes. */
export function fnv1a(bytes) {
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
  return h >>> 0;
}

/** The R, G, B bytes of RGBA, row after row. */
export function rgbOf(rgba) {
  const rgb = new Uint8Array((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}
