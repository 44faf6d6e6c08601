// main.js - the gallery page: one large view with every parameter at hand,
// and a grid of small views running every effect and pattern at once.
//
// Time: one time unit of the library is 1/60 s of the real clock, scaled by
// the speed control. Each view plans its calls at one time unit each (see
// plan.js); a frame's real gap is capped at 250 ms, so a tab that was hidden
// resumes where it stopped instead of jumping to the end.

import { loadModule } from './module.js';
import { Transition, MASKFADE, RANDOMDOT, PATTERNS, strideOption, spreadOption } from './host.js';
import { quantise, keyFromHex, keyOfShownPixel, keyToHex, colorKeyFor } from './pixels.js';
import {
  DEFAULT_KEY_HEX, MASKS, builtinFrom, builtinTo, builtinMask, pictureFromFile, maskFromFile, greyToRgba,
} from './pictures.js';

const WASM_URL = new URLSearchParams(location.search).get('wasm') ?? '../build/wasm/bin/QEL_EffectDLL.wasm';
const W = 480, H = 320;          // the main view
const TW = 192, TH = 128;        // a thumbnail
const UNITS_PER_MS = 60 / 1000;
const UNITS_PER_CALL = 1;
const MAX_FRAME_MS = 250;
const HOLD_MS = 1000;            // how long a finished run stays before replaying

const $ = (id) => document.getElementById(id);
const controls = {
  effect: $('effect'), pattern: $('pattern'), block: $('block'), duration: $('duration'),
  stride: $('stride'), spread: $('spread'), key: $('key'), mask: $('mask'), depth: $('depth'),
  speed: $('speed'), loop: $('loop'), ease: $('ease'), scrub: $('scrub'),
};

/**
 * One canvas showing one Transition. Play follows the plan: the clock gathers
 * real time (times the speed) and makes each planned call once its share of
 * time has passed, so every frame shown is the forward frame i of the plan,
 * the one the scrub bar shows at i, whatever the display's frame rate.
 */
class View {
  constructor(transition, canvas) {
    this.t = transition;
    this.canvas = canvas;
    this.g = canvas.getContext('2d');
    this.image = new ImageData(transition.width, transition.height);
    this.heldMs = 0;
    this.owed = 0;       // time units gathered towards the next call
  }

  restart(params) {
    this.t.start(params);
    this.heldMs = 0;
    this.owed = 0;
    this.draw();
  }

  /** Advances by one animation frame; `loop` replays a finished run after HOLD_MS. */
  frame(units, realMs, loop) {
    const t = this.t;
    if (t.state === 'running') {
      this.owed += units;
      const before = t.calls;
      while (t.state === 'running' && this.owed >= t.plan.perCall) {
        this.owed -= t.plan.perCall;
        t.next();
      }
      if (t.calls !== before) this.draw();
    } else if (t.state === 'ended' && loop) {
      this.heldMs += realMs;
      if (this.heldMs >= HOLD_MS) this.restart(t.params);
    }
  }

  step() {
    if (this.t.state !== 'running') return;
    this.t.next();
    this.owed = 0;
    this.draw();
  }

  /** Shows the frame at t; play goes on from there. */
  seek(time) {
    if (!this.t.plan) return;
    this.t.frameAt(time);
    this.owed = 0;
    this.heldMs = 0;
    this.draw();
  }

  draw() {
    this.t.readOutput(this.image.data);
    this.g.putImageData(this.image, 0, 0);
  }
}

const state = {
  main: null,
  thumbs: [],
  playing: true,
  scrubbing: false,    // the pointer holds the scrub bar
  lastNow: null,
  pictures: { from: null, to: null },  // main-size RGBA
  files: { from: null, to: null },     // the user's files, refitted for thumbnails
  ownMask: null,
  names: [],
};

function showNote(text, isError = false) {
  const note = $('note');
  note.textContent = text;
  note.dataset.error = isError ? '1' : '';
}

// A number field that is empty (the user is still typing) is no value yet.
const numberIn = (input) => (input.value.trim() === '' ? NaN : Number(input.value));

/** The host parameters from the controls, mapped and checked. */
function readParams() {
  const type = Number(controls.effect.value);
  const depth = Number(controls.depth.value);
  const blockSize = numberIn(controls.block);
  const duration = numberIn(controls.duration);
  const empty = [controls.block, controls.duration, controls.stride, controls.spread]
    .some((input) => !input.disabled && input.value.trim() === '');
  if (empty) return { pending: true };
  if (!Number.isInteger(blockSize) || blockSize < 0 || blockSize > 255) return { error: 'block size runs from 0 to 255' };
  if (!Number.isInteger(duration) || duration < 0 || duration > 32767) return { error: 'duration runs from 0 to 32767' };
  let option = 0;
  if (type <= 1) option = Number(controls.pattern.value);
  else if (type === RANDOMDOT) {
    const choice = strideOption(numberIn(controls.stride), blockSize);
    if (choice.error) return { error: `stride refused: ${choice.error}` };
    option = choice.option;
  } else if (type === MASKFADE) {
    const choice = spreadOption(numberIn(controls.spread));
    if (choice.error) return { error: choice.error };
    option = choice.option;
  }
  return { params: { type, depth, blockSize, duration, option, colorKey: keyFromHex(controls.key.value),
    ease: controls.ease.value, perCall: UNITS_PER_CALL } };
}

function currentMask(width, height) {
  const name = controls.mask.value;
  if (name === 'own' && state.ownMask) return state.ownMask;
  return builtinMask(name === 'own' ? 'radial' : name, width, height);
}

function paint(canvas, rgba, width, height) {
  canvas.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
}

/** Fills the record afresh and starts the main view with the controls' values. */
function restartMain() {
  const { params, error, pending } = readParams();
  if (pending) return;
  if (error) { showNote(error, true); return; }
  showNote('');
  const t = state.main.t;
  t.setPictures(state.pictures.from, state.pictures.to);
  const mask = currentMask(W, H);
  t.setMask(mask);
  state.main.restart(params);
  paint($('from-view'), quantise(state.pictures.from, W, H, params.depth), W, H);
  paint($('to-view'), quantise(state.pictures.to, W, H, params.depth), W, H);
  paint($('mask-view'), greyToRgba(mask), W, H);
  const recordKey = colorKeyFor(params.depth, params.colorKey);
  $('key-value').textContent = '0x' + recordKey.toString(16).toUpperCase().padStart(8, '0');
  if (t.state === 'refused') showNote(t.refusal, true);
  for (const el of document.querySelectorAll('[data-effects]')) {
    const on = el.dataset.effects.split(' ').includes(String(params.type));
    el.classList.toggle('off', !on);
    for (const input of el.querySelectorAll('input, select')) input.disabled = !on;
  }
  updatePanel();
}

const RECORD_FIELDS = ['type', 'flags', 'bitsPerPixel', 'width', 'height', 'blockSize', 'option', 'duration',
  'stride', 'totalSteps', 'rate', 'position', 'elapsed'];

function updatePanel() {
  const view = state.main;
  const t = view.t;
  const rec = t.readRecord();
  const status = $('status');
  status.dataset.state = t.state;
  status.dataset.run = String(t.runs);
  status.dataset.calls = String(t.calls);
  const paused = state.playing ? '' : ' (paused)';
  const units = t.calls * (t.plan?.perCall ?? UNITS_PER_CALL);
  status.textContent = `Run ${t.runs} · ${t.state}${paused} · ${state.names[rec.type]} · call ${t.calls}`
    + (t.state === 'ended' ? ` · all ${rec.totalSteps} steps drawn` : ` · step ${Math.trunc(rec.position)} of ${rec.totalSteps}`)
    + ` · ${units.toFixed(1)} time units = ${(units / 60).toFixed(2)} s`;
  updateScrub();
  const rows = RECORD_FIELDS.map((f) => {
    let v = rec[f];
    if (f === 'rate' || f === 'position' || f === 'elapsed') v = Number(v.toPrecision(8));
    if (f === 'stride' && rec.type === MASKFADE) v = `level table at 0x${rec.levelTable.toString(16)}`;
    if (f === 'blockSize' && rec.type === MASKFADE) v = '(level table)';
    return `<tr><th>${f}</th><td id="rec-${f}">${v}</td></tr>`;
  });
  $('record').innerHTML = rows.join('');
}

/** The scrub bar follows the main view: one notch per planned call. */
function updateScrub() {
  const t = state.main.t;
  const bar = controls.scrub;
  const calls = t.plan?.calls ?? 0;
  bar.disabled = calls === 0;
  bar.max = String(calls);
  if (!state.scrubbing) bar.value = String(t.calls);
  const i = Number(bar.value);
  const seconds = (i * (t.plan?.perCall ?? UNITS_PER_CALL)) / 60;
  const text = `frame ${i} of ${calls} · t = ${calls ? (i / calls).toFixed(3) : '0.000'} · ${seconds.toFixed(2)} s`;
  $('scrub-value').textContent = text;
  bar.setAttribute('aria-valuetext', text);
}

function frame(now) {
  const realMs = state.lastNow === null ? 0 : Math.min(now - state.lastNow, MAX_FRAME_MS);
  state.lastNow = now;
  const units = realMs * UNITS_PER_MS * Number(controls.speed.value);
  if (state.playing && !state.scrubbing) {
    state.main.frame(units, realMs, controls.loop.checked);
    updatePanel();
  }
  for (const thumb of state.thumbs) thumb.frame(units, realMs, true);
  requestAnimationFrame(frame);
}

/** The grid: every wipe pattern, both dissolves, MaskFade over every mask. */
function thumbEntries() {
  const entries = [];
  for (const type of [0, 1]) {
    PATTERNS.forEach((name, option) => entries.push({ label: `${state.names[type]} · ${name}`, type, option }));
  }
  entries.push({ label: state.names[2], type: 2, option: 0 });
  entries.push({ label: `${state.names[3]} · random stride`, type: 3, option: 0 });
  for (const mask of MASKS) entries.push({ label: `${state.names[4]} · ${mask}`, type: MASKFADE, option: 0, mask });
  return entries;
}

async function thumbPictures() {
  const from = state.files.from ? await pictureFromFile(state.files.from, TW, TH) : builtinFrom(TW, TH);
  const to = state.files.to ? await pictureFromFile(state.files.to, TW, TH) : builtinTo(TW, TH);
  return { from, to };
}

async function buildGrid() {
  const grid = $('grid');
  const { from, to } = await thumbPictures();
  for (const entry of thumbEntries()) {
    // An instance per view: its own memory, and MaskFade's module-wide state to itself.
    const mod = await loadModule(WASM_URL);
    const figure = document.createElement('figure');
    const canvas = Object.assign(document.createElement('canvas'), { width: TW, height: TH });
    const caption = document.createElement('figcaption');
    caption.textContent = entry.label;
    figure.append(canvas, caption);
    figure.dataset.type = String(entry.type);
    grid.append(figure);
    const t = new Transition(mod, TW, TH);
    t.setPictures(from, to);
    if (entry.mask) t.setMask(builtinMask(entry.mask, TW, TH));
    const view = new View(t, canvas);
    view.restart({ type: entry.type, option: entry.option, blockSize: 0, duration: 0, depth: 32,
      colorKey: keyFromHex(DEFAULT_KEY_HEX), ease: 'linear', perCall: UNITS_PER_CALL });
    state.thumbs.push(view);
  }
}

async function refreshThumbPictures() {
  const { from, to } = await thumbPictures();
  for (const view of state.thumbs) {
    view.t.setPictures(from, to);
    view.restart(view.t.params);
  }
}

async function usePicture(which, file) {
  try {
    state.pictures[which] = await pictureFromFile(file, W, H);
    state.files[which] = file;
  } catch (err) {
    showNote(`${file.name}: not a picture this browser can read`, true);
    return;
  }
  restartMain();
  await refreshThumbPictures();
}

function wireControls() {
  for (const name of ['effect', 'pattern', 'block', 'duration', 'stride', 'spread', 'key', 'mask', 'depth', 'ease']) {
    // 'input' fires on every edit, for selects and the colour picker too;
    // 'change' would restart once more when a field loses focus.
    controls[name].addEventListener('input', restartMain);
  }
  $('play').addEventListener('click', () => {
    state.playing = !state.playing;
    $('play').textContent = state.playing ? 'Pause' : 'Play';
    updatePanel();
  });
  $('step').addEventListener('click', () => {
    state.playing = false;
    $('play').textContent = 'Play';
    state.main.step();
    updatePanel();
  });
  $('restart').addEventListener('click', restartMain);

  // The scrub bar shows the frame at its time as it moves (pointer or keys);
  // play holds while the pointer drags it and goes on from where it is let go.
  const scrub = controls.scrub;
  scrub.addEventListener('input', () => {
    const calls = state.main.t.plan?.calls ?? 0;
    if (calls === 0) return;
    state.main.seek(Number(scrub.value) / calls);
    updatePanel();
  });
  // The pointer may be let go anywhere on the page.
  scrub.addEventListener('pointerdown', () => { state.scrubbing = true; });
  for (const end of ['pointerup', 'pointercancel']) window.addEventListener(end, () => { state.scrubbing = false; });
  scrub.addEventListener('change', () => { state.scrubbing = false; });
  $('builtin').addEventListener('click', async () => {
    state.pictures = { from: builtinFrom(W, H), to: builtinTo(W, H) };
    state.files = { from: null, to: null };
    $('from-file').value = '';
    $('to-file').value = '';
    restartMain();
    await refreshThumbPictures();
  });

  // Clicking the overlay picks the key of the pixel under the pointer: the
  // canvas shows the overlay as stored at the current depth, and the key is
  // the colour that the library converts into exactly that stored pixel.
  $('to-view').addEventListener('click', (ev) => {
    const canvas = ev.currentTarget;
    const box = canvas.getBoundingClientRect();
    const x = Math.min(W - 1, Math.floor(((ev.clientX - box.left) / box.width) * W));
    const y = Math.min(H - 1, Math.floor(((ev.clientY - box.top) / box.height) * H));
    const [r, g, b] = canvas.getContext('2d').getImageData(x, y, 1, 1).data;
    controls.key.value = keyToHex(keyOfShownPixel(r, g, b, Number(controls.depth.value)));
    restartMain();
  });

  $('from-file').addEventListener('change', (ev) => ev.target.files[0] && usePicture('from', ev.target.files[0]));
  $('to-file').addEventListener('change', (ev) => ev.target.files[0] && usePicture('to', ev.target.files[0]));
  $('mask-file').addEventListener('change', async (ev) => {
    const file = ev.target.files[0];
    if (!file) return;
    try {
      state.ownMask = await maskFromFile(file, W, H);
    } catch (err) {
      showNote(`${file.name}: not a picture this browser can read`, true);
      return;
    }
    const own = controls.mask.querySelector('option[value=own]');
    own.disabled = false;
    controls.mask.value = 'own';
    restartMain();
  });

  // Drag and drop: onto a picture replaces it; elsewhere the first file is
  // From and the second To.
  document.addEventListener('dragover', (ev) => ev.preventDefault());
  document.addEventListener('drop', async (ev) => {
    ev.preventDefault();
    const files = [...(ev.dataTransfer?.files ?? [])].filter((f) => f.type.startsWith('image/'));
    if (files.length === 0) return;
    const target = ev.target.closest?.('.drop');
    if (target?.id === 'mask-drop') {
      try {
        state.ownMask = await maskFromFile(files[0], W, H);
      } catch (err) {
        showNote(`${files[0].name}: not a picture this browser can read`, true);
        return;
      }
      controls.mask.querySelector('option[value=own]').disabled = false;
      controls.mask.value = 'own';
      restartMain();
    } else if (target?.id === 'from-drop' || target?.id === 'to-drop') {
      await usePicture(target.id === 'from-drop' ? 'from' : 'to', files[0]);
    } else {
      await usePicture('from', files[0]);
      if (files[1]) await usePicture('to', files[1]);
    }
  });
}

async function start() {
  const mod = await loadModule(WASM_URL);
  const { category, names } = mod.catalogue();
  state.names = names;
  controls.effect.innerHTML = names.map((n, i) => `<option value="${i}">${i} ${n}</option>`).join('');
  document.title = `QEL_EffectDLL live gallery (${category}: ${names.length} effects)`;
  state.pictures = { from: builtinFrom(W, H), to: builtinTo(W, H) };
  state.main = new View(new Transition(mod, W, H), $('output'));
  wireControls();
  restartMain();
  await buildGrid();
  document.body.dataset.ready = '1';
  requestAnimationFrame(frame);
}

// Opened from disk the module cannot be fetched; the page says how to serve it.
if (location.protocol !== 'file:') {
  start().catch((err) => {
    showNote(`The module could not be loaded: ${err.message}`, true);
    $('status').dataset.state = 'failed';
    $('status').textContent = 'The module is not loaded.';
    console.error(err);
  });
}
