// harness.js - runs in the gallery page (imported by the tests through
// page.evaluate): what the page shows against the package's own frames.
import { load } from 'qel-effect';
import { builtinFrom, builtinTo } from '../src/pictures.js';

const WASM = '/build/wasm/bin/qel_host.wasm';

/**
 * Pixels in which a canvas of the page differs from the forward frame after
 * `calls` planned calls of a fresh transition with these package settings,
 * on the page's built-in pictures at the canvas's size.
 */
export async function canvasAgainstForward(canvasId, settings, calls) {
  const canvas = document.getElementById(canvasId);
  const [width, height] = [canvas.width, canvas.height];
  const qel = await load({ wasm: WASM });
  const t = qel.transition({ width, height, from: builtinFrom(width, height), to: builtinTo(width, height), ...settings });
  while (t.framesDone < calls && t.next());
  const want = t.frame();
  t.dispose();
  const shown = canvas.getContext('2d').getImageData(0, 0, width, height).data;
  let n = 0;
  for (let i = 0; i < want.length; i += 4) {
    if (want[i] !== shown[i] || want[i + 1] !== shown[i + 1] || want[i + 2] !== shown[i + 2]) n++;
  }
  return n;
}
