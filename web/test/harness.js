// harness.js - runs in the page (imported by the tests through page.evaluate):
// transitions of the page's own host on the built-in pictures, each in a
// module instance of its own, and the checks that need the pixels at hand.
import { loadModule } from '../src/module.js';
import { Transition, MASKFADE } from '../src/host.js';
import { builtinFrom, builtinTo, builtinMask } from '../src/pictures.js';

const WASM = '/build/wasm/bin/QEL_EffectDLL.wasm';

/** A started transition: params as Transition.start takes them, plus the size and mask. */
export async function transition({ width = 96, height = 64, mask = 'radial', ...params }) {
  const t = new Transition(await loadModule(WASM), width, height);
  t.setPictures(builtinFrom(width, height), builtinTo(width, height));
  if (params.type === MASKFADE) t.setMask(builtinMask(mask, width, height));
  t.start({ option: 0, blockSize: 0, duration: 0, depth: 32, colorKey: 0xff00ff, ...params });
  return t;
}

const output = (t) => t.mod.u8.slice(t.dst, t.dst + t.pictureBytes);

function differing(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) n++;
  return n;
}

/**
 * Makes every InitEffect of RandomDot see another seed (the library seeds
 * from the calendar time / 3 s), so a stride that is not pinned would change.
 */
export function seedChangesEveryCall() {
  let now = Date.now();
  Date.now = () => (now += 3000);
}

/**
 * The plan against the library: the planned `elapsed` values, fed to a fresh
 * InitEffect, must run until exactly the last planned call returns 0.
 * Returns { calls, results } with results[i] the result of call i + 1.
 */
export async function planAgainstLibrary(params) {
  const t = await transition(params);
  const results = t.plan.elapsed.map((e) => t.effect(e));
  return { calls: t.plan.calls, ones: results.slice(0, -1).every((r) => r === 1), last: results.at(-1),
    steps: t.totalSteps };
}

/**
 * Forward frames against frameAt: plays the plan forward, keeping the frames
 * after the calls in `picks` (0 = FROM; numbers above N mean N, negatives
 * count from N), then asks frameAt(i / N) for them in another order, twice
 * each, and finally resumes forward play from the first pick after a frameAt
 * and compares what follows. Returns the mismatching bytes per pick.
 */
export async function forwardAgainstFrameAt({ picks, ...params }) {
  const t = await transition(params);
  const n = t.plan.calls;
  const wanted = [...new Set(picks.map((i) => Math.min(n, i < 0 ? n + i : i)))].sort((a, b) => a - b);
  const frames = new Map();
  if (wanted[0] === 0) frames.set(0, output(t));
  while (t.state === 'running') {
    t.next();
    if (wanted.includes(t.calls)) frames.set(t.calls, output(t));
  }
  const mismatches = {};
  const order = [...wanted.slice().reverse(), ...wanted];
  for (const i of order) {
    t.frameAt(i / n);
    mismatches[i] = (mismatches[i] ?? 0) + differing(output(t), frames.get(i));
  }
  // Resumed play: from the frame at one pick, next() reaches the later ones.
  const resumed = {};
  t.frameAt(wanted[1] / n);
  while (t.state === 'running') {
    t.next();
    if (frames.has(t.calls)) resumed[t.calls] = differing(output(t), frames.get(t.calls));
  }
  return { calls: n, frames: frames.size, mismatches, resumed };
}

/**
 * Frames of one transition at increasing t that are not on the calls' grid:
 * every pixel that one frame has changed from FROM must stay as it is in the
 * next (the dissolves and wipes copy TO pixels and never take one back).
 * Returns how many changed pixels each frame lost, and how many it changed.
 */
export async function framesBuildOnEachOther({ times, ...params }) {
  const t = await transition(params);
  t.frameAt(0);
  const from = output(t);
  let before = null;
  const lost = [], changed = [];
  for (const time of times) {
    t.frameAt(time);
    const now = output(t);
    let n = 0, c = 0;
    for (let i = 0; i < now.length; i++) {
      if (now[i] !== from[i]) c++;
      if (before && before[i] !== from[i] && now[i] !== before[i]) n++;
    }
    lost.push(n);
    changed.push(c);
    before = now;
  }
  return { lost, changed };
}

/** The t at which the frame's position lies in the middle of [step, step + 1). */
export function timeOfPosition(plan, position) {
  const i = plan.positions.findIndex((p, j) => p <= position && position < plan.positions[j + 1]);
  const [a, b] = [plan.positions[i], plan.positions[i + 1]];
  return (i + (position - a) / (b - a)) / plan.calls;
}

/**
 * MaskFade at 32 bits against the blend model: at step K each pixel shows
 * FROM blended towards TO at level K - LevelTable[m] (FROM below 0, TO from
 * 256), FROM where TO has the key. `times` may include { position } entries,
 * placed by timeOfPosition. At spread 1 with K = 256 (the upper threshold's
 * wrap) a pixel may show level 255 or TO. Also checks that no channel moves
 * back towards FROM from one time to the next, and (with forwardPerCall) that
 * the forward sequence's last frame is the model's last frame.
 */
export async function maskFadeAgainstModel({ times, forwardPerCall, ...params }) {
  const t = await transition({ ...params, depth: 32 });
  const spread = params.option + 256;
  const u8 = t.mod.u8;
  const from = u8.slice(t.base, t.base + t.pictureBytes);
  const to = u8.slice(t.over, t.over + t.pictureBytes);
  const pitch = t.pictureBytes / t.height;
  const key = params.colorKey ?? 0xff00ff;
  const blend = (b, o, level) => Math.floor((b * 256 + (o - b) * level) / 256);

  function wrong(out, step) {
    let bad = 0;
    for (let y = 0; y < t.height; y++) {
      for (let x = 0; x < t.width; x++) {
        const p = y * pitch + 4 * x;
        const m = t.mask[y * t.width + x];
        const level = step - ((m * spread) >> 8);
        const keyed = ((to[p + 2] << 16) | (to[p + 1] << 8) | to[p]) === key && to[p + 3] === 0;
        const pixelIs = (lvl) => [0, 1, 2, 3].every((c) => out[p + c] === (keyed || lvl <= 0 ? from[p + c]
          : lvl >= 256 ? to[p + c] : c === 3 ? 0 : blend(from[p + c], to[p + c], lvl)));
        const ok = pixelIs(level) || (spread === 1 && step === 256 && pixelIs(255));
        if (!ok) bad++;
      }
    }
    return bad;
  }

  const results = [];
  let before = null, backwards = 0;
  for (const entry of times) {
    const time = typeof entry === 'number' ? entry : timeOfPosition(t.plan, entry.position);
    const { step } = t.frameAt(time);
    const out = u8.slice(t.dst, t.dst + t.pictureBytes);
    results.push({ time, step, wrong: wrong(out, step) });
    if (before) {
      for (let i = 0; i < out.length; i++) if ((out[i] - before[i]) * (to[i] - from[i]) < 0) backwards++;
    }
    before = out;
  }
  let forwardWrong = null;
  if (forwardPerCall) {
    const f = await transition({ ...params, depth: 32, perCall: forwardPerCall });
    while (f.state === 'running') f.next();
    forwardWrong = wrong(f.mod.u8.slice(f.dst, f.dst + f.pictureBytes), f.totalSteps);
  }
  return { results, backwards, forwardWrong, pixels: t.width * t.height };
}

/**
 * Pixels in which a canvas of the page differs from the forward frame after
 * `calls` planned calls of a fresh transition with these params (the
 * canvas's size).
 */
export async function canvasAgainstForward(canvasId, params, calls) {
  const canvas = document.getElementById(canvasId);
  const t = await transition({ width: canvas.width, height: canvas.height, ...params });
  while (t.calls < calls && t.state === 'running') t.next();
  const want = new Uint8ClampedArray(t.width * t.height * 4);
  t.readOutput(want);
  const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let n = 0;
  for (let i = 0; i < want.length; i += 4) {
    if (want[i] !== shown[i] || want[i + 1] !== shown[i + 1] || want[i + 2] !== shown[i + 2]) n++;
  }
  return n;
}

/** FNV-1a, 32 bits, as 8 hex digits: over grey bytes, or the R, G, B bytes of RGBA. */
function fnv1a(bytes, rgba = false) {
  let h = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) if (!rgba || (i & 3) !== 3) h = Math.imul(h ^ bytes[i], 0x01000193);
  return (h >>> 0).toString(16).padStart(8, '0');
}

/** The shared cases' pictures, from the integer formulas the file states. */
function casePictures(width, height, keyHoles) {
  const from = new Uint8ClampedArray(width * height * 4), to = new Uint8ClampedArray(width * height * 4);
  const mask = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = y * width + x, p = 4 * i;
      from.set([(5 * x + 3 * y) % 256, (2 * x + 7 * y + 40) % 256, (x * x + y) % 256, 255], p);
      const hole = keyHoles && (Math.floor(x / 8) + Math.floor(y / 8)) % 3 === 0;
      to.set(hole ? [255, 0, 255, 255] : [(255 - 4 * x + 1024) % 256, (x * y) % 256, (3 * x + 11 * y + 90) % 256, 255], p);
      mask[i] = (37 * x + 91 * y + ((x * y) % 64)) % 256;
    }
  }
  return { from, to, mask };
}

const EFFECTS = ['LRScroll', 'TBScroll', 'PercentDot', 'RandomDot', 'MaskFade'];

/**
 * The cases file that the C++ host library's tests write and check
 * (tools/tests/frame_at_cases.json), run on the page's host: its pictures'
 * digests, then per case the plan's length and the digest of the frame at
 * each t. Returns what differs, as lines.
 */
export async function sharedCases(file) {
  const wrong = [];
  const { width, height } = file.pictures;
  const plain = casePictures(width, height, false), holes = casePictures(width, height, true);
  const pictures = { from: fnv1a(plain.from, true), to: fnv1a(plain.to, true), keyed_to: fnv1a(holes.to, true),
    mask: fnv1a(plain.mask) };
  for (const [name, digest] of Object.entries(pictures)) {
    if (digest !== file.pictures[`${name}_digest`]) wrong.push(`picture ${name}: ${digest}, file ${file.pictures[`${name}_digest`]}`);
  }
  for (const c of file.cases) {
    const s = c.settings;
    const type = EFFECTS.indexOf(c.effect);
    const fade = type === MASKFADE;
    const pics = casePictures(c.width, c.height, fade && s.key_holes);
    const t = new Transition(await loadModule(WASM), c.width, c.height);
    t.setPictures(pics.from, pics.to);
    t.setMask(pics.mask);
    t.start({ type, option: fade ? s.spread - 256 : s.option, blockSize: s.block_size ?? 0, duration: s.duration,
      depth: c.depth, colorKey: fade ? parseInt(s.key, 16) : 0, ease: s.ease, perCall: s.elapsed });
    const what = `${c.effect} ${JSON.stringify(s)}`;
    if (t.state !== 'running') { wrong.push(`${what}: ${t.refusal}`); continue; }
    if (t.plan.calls !== c.calls) wrong.push(`${what}: ${t.plan.calls} calls planned, file ${c.calls}`);
    const rgba = new Uint8ClampedArray(c.width * c.height * 4);
    for (const f of c.frames) {
      t.frameAt(f.t);
      t.readOutput(rgba);
      const got = fnv1a(rgba, true);
      if (got !== f.rgb) wrong.push(`${what} at t = ${f.t}: ${got}, file ${f.rgb}`);
    }
  }
  return wrong;
}
