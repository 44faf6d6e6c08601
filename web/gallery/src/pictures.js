// pictures.js - the built-in pictures and masks, and the user's own files.
//
// Pictures are canvas RGBA of the view's size. The built-in pair is drawn
// with flat shapes only (no text, so every browser draws them alike); the
// incoming one carries flat areas of the default colour key, magenta, so the
// keyed cross-fade shows holes out of the box. Masks are one grey byte per
// pixel: the lower the byte, the earlier MaskFade starts that pixel; the
// built-in masks are the host library's (qel.builtinMask).

export const DEFAULT_KEY_HEX = '#ff00ff';

function canvas2d(width, height) {
  const c = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(width, height)
    : Object.assign(document.createElement('canvas'), { width, height });
  return c.getContext('2d', { willReadFrequently: true });
}

/** The outgoing picture: a warm dusk with a sun, hills and a checkered band. */
export function builtinFrom(width, height) {
  const g = canvas2d(width, height);
  const sky = g.createLinearGradient(0, 0, 0, height);
  sky.addColorStop(0, '#2b1055');
  sky.addColorStop(0.55, '#d2456b');
  sky.addColorStop(1, '#ffb347');
  g.fillStyle = sky;
  g.fillRect(0, 0, width, height);
  g.fillStyle = '#ffe27a';
  g.beginPath();
  g.arc(width * 0.7, height * 0.42, height * 0.18, 0, Math.PI * 2);
  g.fill();
  g.fillStyle = '#3a1c4a';
  g.beginPath();
  g.moveTo(0, height);
  for (let x = 0; x <= width; x += width / 12) g.lineTo(x, height * (0.72 + 0.08 * Math.sin(x / width * 9)));
  g.lineTo(width, height);
  g.fill();
  const cell = Math.max(2, Math.round(width / 60));
  for (let y = Math.round(height * 0.06); y < height * 0.16; y += cell) {
    for (let x = 0; x < width; x += cell) {
      g.fillStyle = ((x / cell + y / cell) & 1) ? '#fff3e0' : '#5b2a86';
      g.fillRect(x, y, cell, cell);
    }
  }
  return g.getImageData(0, 0, width, height).data;
}

/** The incoming picture: a sea of diagonal stripes with magenta key shapes. */
export function builtinTo(width, height) {
  const g = canvas2d(width, height);
  const sea = g.createLinearGradient(0, 0, width, height);
  sea.addColorStop(0, '#00c9a7');
  sea.addColorStop(1, '#0a3d91');
  g.fillStyle = sea;
  g.fillRect(0, 0, width, height);
  g.strokeStyle = 'rgba(255,255,255,0.35)';
  g.lineWidth = Math.max(1, width / 80);
  for (let d = -height; d < width; d += width / 14) {
    g.beginPath();
    g.moveTo(d, height);
    g.lineTo(d + height, 0);
    g.stroke();
  }
  g.fillStyle = '#f4f1de';
  g.fillRect(width * 0.08, height * 0.12, width * 0.3, height * 0.3);
  // Flat key-coloured shapes, drawn on whole pixels so they have no blended rim.
  g.fillStyle = DEFAULT_KEY_HEX;
  const box = (x, y, w, h) => g.fillRect(Math.round(x), Math.round(y), Math.round(w), Math.round(h));
  box(width * 0.14, height * 0.18, width * 0.18, height * 0.18);
  box(width * 0.55, height * 0.55, width * 0.3, height * 0.12);
  box(width * 0.64, height * 0.2, width * 0.1, height * 0.5);
  return g.getImageData(0, 0, width, height).data;
}

/** Decodes a user's picture file and fits it to width x height (cover). */
export async function pictureFromFile(file, width, height) {
  const bitmap = await createImageBitmap(file);
  const g = canvas2d(width, height);
  const scale = Math.max(width / bitmap.width, height / bitmap.height);
  const w = bitmap.width * scale, h = bitmap.height * scale;
  g.drawImage(bitmap, (width - w) / 2, (height - h) / 2, w, h);
  bitmap.close?.();
  return g.getImageData(0, 0, width, height).data;
}

/** A grey mask from a user's picture: its luminance, fitted like a picture. */
export async function maskFromFile(file, width, height) {
  return greyOf(await pictureFromFile(file, width, height));
}

export function greyOf(rgba) {
  const grey = new Uint8Array(rgba.length / 4);
  for (let i = 0; i < grey.length; i++) {
    grey[i] = Math.round(0.299 * rgba[4 * i] + 0.587 * rgba[4 * i + 1] + 0.114 * rgba[4 * i + 2]);
  }
  return grey;
}

/** Grey bytes as RGBA, to show a mask on a canvas. */
export function greyToRgba(grey) {
  const rgba = new Uint8ClampedArray(grey.length * 4);
  for (let i = 0; i < grey.length; i++) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = grey[i];
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}
