// main.js - the gallery page: one large view with every parameter at hand,
// and a grid of small views running every effect and pattern at once.
//
// The page runs on the npm package qel-effect (web/package): the host
// library plans and draws every frame; the page only times the calls and
// shows the frames.
//
// Time: one time unit of the library is 1/60 s of the real clock, scaled by
// the speed control. Each view plans its calls at one time unit each; a
// frame's real gap is capped at 250 ms, so a tab that was hidden resumes
// where it stopped instead of jumping to the end.

import { load } from 'qel-effect';
import { keyFromHex, keyOfShownPixel, keyToHex } from './pixels.js';
import { builtinFrom, builtinTo, pictureFromFile, maskFromFile, greyToRgba } from './pictures.js';

const WASM_URL = new URLSearchParams(location.search).get('wasm') ?? '../../build/wasm/bin/qel_host.wasm';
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
 * One canvas showing the runs of one package instance. Play follows the
 * plan: the clock gathers real time (times the speed) and makes each planned
 * call once its share of time has passed, so every frame shown is the
 * forward frame i of the plan, the one the scrub bar shows at i, whatever
 * the display's frame rate.
 */
class View {
  constructor(qel, canvas, width, height) {
    this.qel = qel;
    this.canvas = canvas;
    this.width = width;
    this.height = height;
    this.g = canvas.getContext('2d');
    this.image = new ImageData(width, height);
    this.t = null;         // the package's Transition
    this.settings = null;  // what it was made from
    this.state = 'idle';   // running | ended | refused
    this.runs = 0;
    this.heldMs = 0;
    this.owed = 0;         // time units gathered towards the next call
  }

  get calls() { return this.t?.framesDone ?? 0; }
  get planned() { return this.t?.calls ?? 0; }

  /**
   * A new run with these settings (the package's, less the pictures'
   * size). A refusal leaves the current run as it was and is thrown.
   */
  restart(settings) {
    const t = this.qel.transition({ width: this.width, height: this.height, ...settings });
    this.t?.dispose();  // also lets go of a forward MaskFade's hold on the instance
    this.t = t;
    this.settings = settings;
    this.runs++;
    this.state = t.ended ? 'ended' : 'running';
    this.heldMs = 0;
    this.owed = 0;
    this.draw();
  }

  next() {
    if (this.state !== 'running') return;
    this.t.next();
    if (this.t.ended) this.state = 'ended';
  }

  /** Advances by one animation frame; `loop` replays a finished run after HOLD_MS. */
  frame(units, realMs, loop) {
    if (this.state === 'running') {
      this.owed += units;
      const before = this.calls;
      while (this.state === 'running' && this.owed >= UNITS_PER_CALL) {
        this.owed -= UNITS_PER_CALL;
        this.next();
      }
      if (this.calls !== before) this.draw();
    } else if (this.state === 'ended' && loop) {
      this.heldMs += realMs;
      if (this.heldMs >= HOLD_MS) this.restart(this.settings);
    }
  }

  step() {
    if (this.state !== 'running') return;
    this.next();
    this.owed = 0;
    this.draw();
  }

  /** Shows the frame at forward call i (time i / N); play goes on from there. */
  seek(i) {
    if (!this.t) return;
    this.t.seek(i);
    this.state = this.t.ended ? 'ended' : 'running';
    this.owed = 0;
    this.heldMs = 0;
    this.t.frameAt(this.planned ? i / this.planned : 0, this.image.data);
    this.g.putImageData(this.image, 0, 0);
  }

  draw() {
    this.t.frame(this.image.data);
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
  qel: null,           // the main view's package instance
};

function showNote(text, isError = false) {
  const note = $('note');
  note.textContent = text;
  note.dataset.error = isError ? '1' : '';
}

// A number field that is empty (the user is still typing) is no value yet.
const numberIn = (input) => (input.value.trim() === '' ? NaN : Number(input.value));

/** The package's settings from the controls; the host library checks them. */
function readSettings() {
  const effect = state.qel.effects[Number(controls.effect.value)];
  const takes = (word) => effect.parameters.some((p) => p.word === word);
  const empty = [controls.block, controls.duration, controls.stride, controls.spread]
    .some((input) => !input.disabled && input.value.trim() === '');
  if (empty) return { pending: true };
  const settings = { effect: effect.name, depth: Number(controls.depth.value), ease: controls.ease.value,
    elapsed: UNITS_PER_CALL, blockSize: numberIn(controls.block), duration: numberIn(controls.duration) };
  for (const [name, value] of Object.entries(settings)) {
    if (Number.isNaN(value)) return { error: `${name} is not a number` };
  }
  if (takes('pattern')) settings.pattern = state.qel.patterns[Number(controls.pattern.value)];
  if (takes('stride') && numberIn(controls.stride) !== 0) settings.stride = numberIn(controls.stride);
  if (takes('spread')) settings.spread = numberIn(controls.spread);
  if (takes('key')) settings.key = keyFromHex(controls.key.value);
  return { settings };
}

function currentMask(width, height) {
  const name = controls.mask.value;
  if (name === 'own' && state.ownMask) return state.ownMask;
  return state.qel.builtinMask(name === 'own' ? state.qel.masks[0] : name, width, height);
}

function paint(canvas, rgba, width, height) {
  canvas.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
}

/** Starts the main view afresh with the controls' values. */
function restartMain() {
  const { settings, error, pending } = readSettings();
  if (pending) return;
  if (error) { showNote(error, true); return; }
  const view = state.main;
  const mask = currentMask(W, H);
  const masked = state.qel.effect(settings.effect).parameters.some((p) => p.word === 'mask');
  try {
    view.restart({ ...settings, from: state.pictures.from, to: state.pictures.to, ...(masked ? { mask } : {}) });
  } catch (err) {
    showNote(`refused: ${err.message}`, true);
    return;
  }
  showNote('');
  paint($('from-view'), state.qel.quantise(state.pictures.from, W, H, settings.depth), W, H);
  paint($('to-view'), state.qel.quantise(state.pictures.to, W, H, settings.depth), W, H);
  paint($('mask-view'), greyToRgba(mask), W, H);
  const recordKey = view.t.initialised().colorKey;
  $('key-value').textContent = '0x' + recordKey.toString(16).toUpperCase().padStart(8, '0');
  const type = String(state.qel.effect(settings.effect).index);
  for (const el of document.querySelectorAll('[data-effects]')) {
    const on = el.dataset.effects.split(' ').includes(type);
    el.classList.toggle('off', !on);
    for (const input of el.querySelectorAll('input, select')) input.disabled = !on;
  }
  updatePanel();
}

const RECORD_FIELDS = ['type', 'flags', 'bitsPerPixel', 'width', 'height', 'blockSize', 'option', 'duration',
  'stride', 'totalSteps', 'rate', 'position', 'elapsed'];

function updatePanel() {
  const view = state.main;
  const rec = view.t.record();
  const status = $('status');
  status.dataset.state = view.state;
  status.dataset.run = String(view.runs);
  status.dataset.calls = String(view.calls);
  const paused = state.playing ? '' : ' (paused)';
  const units = view.calls * UNITS_PER_CALL;
  status.textContent = `Run ${view.runs} · ${view.state}${paused} · ${view.t.effect} · call ${view.calls}`
    + (view.state === 'ended' ? ` · all ${rec.totalSteps} steps drawn` : ` · step ${Math.trunc(rec.position)} of ${rec.totalSteps}`)
    + ` · ${units.toFixed(1)} time units = ${(units / 60).toFixed(2)} s`;
  updateScrub();
  const fade = view.t.effect === 'MaskFade';
  const rows = RECORD_FIELDS.map((f) => {
    let v = rec[f];
    if (f === 'rate' || f === 'position' || f === 'elapsed') v = Number(v.toPrecision(8));
    // After InitEffect MaskFade's stride and blockSize hold its level table's address.
    if (fade && (f === 'stride' || f === 'blockSize')) v = '(level table)';
    return `<tr><th>${f}</th><td id="rec-${f}">${v}</td></tr>`;
  });
  $('record').innerHTML = rows.join('');
}

/** The scrub bar follows the main view: one notch per planned call. */
function updateScrub() {
  const view = state.main;
  const bar = controls.scrub;
  const calls = view.planned;
  bar.disabled = calls === 0;
  bar.max = String(calls);
  if (!state.scrubbing) bar.value = String(view.calls);
  const i = Number(bar.value);
  const seconds = (i * UNITS_PER_CALL) / 60;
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
  for (const effect of state.qel.effects) {
    const takes = (word) => effect.parameters.some((p) => p.word === word);
    if (takes('pattern')) {
      for (const pattern of state.qel.patterns) entries.push({ label: `${effect.name} · ${pattern}`, effect, pattern });
    } else if (takes('mask')) {
      for (const mask of state.qel.masks) entries.push({ label: `${effect.name} · ${mask}`, effect, mask });
    } else {
      entries.push({ label: takes('stride') ? `${effect.name} · random stride` : effect.name, effect });
    }
  }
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
    const qel = await load({ wasm: WASM_URL });
    const figure = document.createElement('figure');
    const canvas = Object.assign(document.createElement('canvas'), { width: TW, height: TH });
    const caption = document.createElement('figcaption');
    caption.textContent = entry.label;
    figure.append(canvas, caption);
    figure.dataset.type = String(entry.effect.index);
    grid.append(figure);
    const view = new View(qel, canvas, TW, TH);
    const settings = { effect: entry.effect.name, depth: 32, elapsed: UNITS_PER_CALL };
    if (entry.pattern) settings.pattern = entry.pattern;
    if (entry.mask) settings.mask = qel.builtinMask(entry.mask, TW, TH);
    view.restart({ ...settings, from, to });
    state.thumbs.push(view);
  }
}

async function refreshThumbPictures() {
  const { from, to } = await thumbPictures();
  for (const view of state.thumbs) view.restart({ ...view.settings, from, to });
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
    if (state.main.planned === 0) return;
    state.main.seek(Number(scrub.value));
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

/** The controls' choices from the host's catalog. */
function fillChoices(qel) {
  const options = (values) => values.map((v) => `<option value="${v}">${v}</option>`).join('');
  controls.effect.innerHTML = qel.effects.map((e) => `<option value="${e.index}">${e.index} ${e.name}</option>`).join('');
  controls.pattern.innerHTML = qel.patterns.map((p, i) => `<option value="${i}">${i} ${p}</option>`).join('');
  controls.ease.innerHTML = options(qel.eases);
  controls.mask.insertAdjacentHTML('afterbegin', options(qel.masks));
  controls.mask.value = qel.masks.includes('radial') ? 'radial' : qel.masks[0];
  const fade = qel.effects.find((e) => e.parameters.some((p) => p.word === 'spread'));
  const spread = fade?.parameters.find((p) => p.word === 'spread');
  if (spread) controls.spread.value = String(spread.default);
  $('block-default').textContent = defaultsText(qel, 'block-size');
  $('duration-default').textContent = defaultsText(qel, 'duration');
}

/** "(16, RandomDot 8)": the most common default of a parameter, then the effects that differ. */
function defaultsText(qel, word) {
  const pairs = qel.effects.flatMap((e) => e.parameters.filter((p) => p.word === word).map((p) => [e.name, p.default]));
  const count = (v) => pairs.filter(([, d]) => d === v).length;
  const common = pairs.map(([, d]) => d).sort((a, b) => count(b) - count(a))[0];
  return `(${[common, ...pairs.filter(([, d]) => d !== common).map(([n, d]) => `${n} ${d}`)].join(', ')})`;
}

async function start() {
  const qel = await load({ wasm: WASM_URL });
  state.qel = qel;
  fillChoices(qel);
  document.title = `QEL_EffectDLL live gallery (${qel.category}: ${qel.effects.length} effects)`;
  state.pictures = { from: builtinFrom(W, H), to: builtinTo(W, H) };
  state.main = new View(qel, $('output'), W, H);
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
