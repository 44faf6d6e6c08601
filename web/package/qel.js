// qel.js - QEL_EffectDLL's transitions for JavaScript: the effects and the
// host library that runs them (the same C++ as qel-render and the Python
// package), compiled to one wasm module, qel_host.wasm, beside this file.
//
//   import { load } from 'qel-effect';
//   const qel = await load();                      // a fresh instance
//   const t = qel.transition({ effect: 'MaskFade', from, to, width, height, mask: 'radial' });
//   for (const frame of t.frames()) show(frame);   // RGBA, FROM first, TO last
//   show(t.frameAt(0.5));
//   t.dispose();
//
// The wasm file is fetched in a browser and read from the file system in
// Node. Each load() makes a new instance with memory of its own: MaskFade
// keeps state module-wide, so one instance plays one forward MaskFade at a
// time (frameAt stays available beside it); give each view its own.

import { enoughBytes, frameDepth, pictureSize, position, positiveNumber, wholeNumber } from './arguments.js';

const WASI_ESUCCESS = 0;
const WASI_EBADF = 8;
const WASI_ENOSYS = 52;

const DEFAULT_WASM = new URL('./qel_host.wasm', import.meta.url);
const compiled = new Map();

const isNode = typeof process !== 'undefined' && !!process.versions?.node && typeof window === 'undefined';

async function wasmBytes(source) {
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return source;
  const url = source instanceof URL ? source
    : new URL(source, typeof location !== 'undefined' ? location.href : DEFAULT_WASM);
  if (url.protocol === 'file:' && isNode) {
    const [{ readFile }, { fileURLToPath }] = await Promise.all([import('node:fs/promises'), import('node:url')]);
    return readFile(fileURLToPath(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

function compile(source) {
  const key = source instanceof URL || typeof source === 'string' ? String(source) : null;
  if (key === null) return wasmBytes(source).then((b) => WebAssembly.compile(b));
  if (!compiled.has(key)) {
    const module = wasmBytes(source).then((b) => WebAssembly.compile(b));
    module.catch(() => compiled.delete(key));  // a failed fetch may be retried
    compiled.set(key, module);
  }
  return compiled.get(key);
}

// The one service the effects take from the system is the calendar clock
// (RandomDot seeds its generator with it). Whatever else the C library asks
// for is refused, and proc_exit throws, so a surprise shows.
function wasiImports(memoryOf) {
  return {
    clock_time_get(clockId, precision, timePtr) {
      new DataView(memoryOf().buffer).setBigUint64(timePtr, BigInt(Date.now()) * 1000000n, true);
      return WASI_ESUCCESS;
    },
    fd_write() { return WASI_EBADF; },
    fd_close() { return WASI_EBADF; },
    fd_seek() { return WASI_EBADF; },
    proc_exit(code) { throw new Error(`qel_host.wasm called proc_exit(${code})`); },
  };
}

/**
 * A fresh instance of the host library with the effects.
 * options.wasm: where qel_host.wasm is (a URL, a path relative to the page,
 * or its bytes); by default the file beside this module.
 */
export async function load(options = {}) {
  const module = await compile(options.wasm ?? DEFAULT_WASM);
  let memory = null;
  const shims = wasiImports(() => memory);
  const imports = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    imports[imp.module] ??= {};
    imports[imp.module][imp.name] = (imp.module === 'wasi_snapshot_preview1' && shims[imp.name]) || (() => WASI_ENOSYS);
  }
  const instance = await WebAssembly.instantiate(module, imports);
  memory = instance.exports.memory;
  instance.exports.__wasm_call_ctors();
  return new Qel(instance.exports);
}

const camel = (word) => word.replace(/-(\w)/g, (_, c) => c.toUpperCase());

// The module's pointers are unsigned 32-bit offsets, but a wasm i32 reaches
// JavaScript signed: from 2 GiB of memory on, it would be negative.
const address = (pointer) => pointer >>> 0;
// The largest allocation a 32-bit module can be asked for.
const LARGEST_ALLOCATION = 0xffffffff;
// The record's raw option is a 16-bit signed field.
const OPTION_RANGE = [-32768, 32767];
const KEY_RANGE = [0, 0xffffff];

/** One instance: the catalog, the built-in pictures and masks, transitions. */
export class Qel {
  constructor(exports) {
    this.x = exports;
    const catalog = JSON.parse(this.text(address(exports.qel_catalog())));
    this.category = catalog.category;
    this.effects = catalog.effects.map((e) => Object.freeze({
      ...e,
      parameters: Object.freeze(e.parameters.map((p) => Object.freeze({ name: camel(p.word), ...p }))),
    }));
    this.patterns = catalog.patterns;
    this.eases = catalog.eases;
    this.masks = catalog.masks;
    this.largestSide = catalog.largest_side;
  }

  get bytes() { return new Uint8Array(this.x.memory.buffer); }

  text(pointer) {
    const ptr = address(pointer), bytes = this.bytes;
    let end = ptr;
    while (bytes[end] !== 0) end++;
    return new TextDecoder().decode(bytes.subarray(ptr, end));
  }

  /** Runs `fn(scratch)` with `size` bytes of the module's memory, then frees them. */
  withMemory(size, fn) {
    const ptr = this.allocate(size);
    try { return fn(ptr); } finally { this.x.free(ptr); }
  }

  /** `size` bytes of the module's memory, to be freed; throws where the module has none. */
  allocate(size) {
    const ptr = size <= LARGEST_ALLOCATION ? address(this.x.malloc(Math.max(1, size))) : 0;
    if (!ptr) throw new RangeError(`qel: no memory for ${size} bytes`);
    return ptr;
  }

  withString(s, fn) {
    const encoded = new TextEncoder().encode(`${s}\0`);
    return this.withMemory(encoded.length, (ptr) => { this.bytes.set(encoded, ptr); return fn(ptr); });
  }

  check(ok) {
    if (!ok) throw new Error(this.text(address(this.x.qel_error())));
  }

  /** An effect's catalog entry by name (any case) or index, or undefined. */
  effect(nameOrIndex) {
    if (typeof nameOrIndex === 'number') return this.effects[nameOrIndex];
    const name = String(nameOrIndex).toLowerCase();
    return this.effects.find((e) => e.name.toLowerCase() === name);
  }

  /** A built-in picture, 'from' or 'to', as RGBA; options.keyHoles puts discs of options.key (0xRRGGBB) on 'to'. */
  builtinPicture(which, width, height, { keyHoles = false, key = 0xff00ff } = {}) {
    const out = new Uint8ClampedArray(pictureSize(width, height, this.largestSide) * 4);
    wholeNumber('key', key, KEY_RANGE);
    this.withString(which, (name) => this.withMemory(out.length, (ptr) => {
      this.check(this.x.qel_builtin_picture(name, width, height, keyHoles ? 1 : 0, key >>> 0, ptr));
      out.set(this.bytes.subarray(ptr, ptr + out.length));
    }));
    return out;
  }

  /** A built-in mask (see masks) as one grey byte per pixel: 0 fades first, 255 last. */
  builtinMask(name, width, height) {
    const out = new Uint8Array(pictureSize(width, height, this.largestSide));
    this.withString(name, (n) => this.withMemory(out.length, (ptr) => {
      this.check(this.x.qel_builtin_mask(n, width, height, ptr));
      out.set(this.bytes.subarray(ptr, ptr + out.length));
    }));
    return out;
  }

  /**
   * The effect as a grey map of when each pixel changes, for the luma wipes
   * of video editors: width x height values, a Uint16Array (or with
   * bits: 8 a Uint8Array), by the rule of qel-render --luma. MaskFade's map
   * is its mask.
   */
  lumaMap(nameOrIndex, width, height, settings = {}) {
    const effect = this.effect(nameOrIndex);
    if (!effect) throw new Error(`unknown effect '${nameOrIndex}'; the module offers ${this.effects.map((e) => `${e.index} ${e.name}`).join(', ')}`);
    const bits = settings.bits ?? 16;
    if (bits !== 8 && bits !== 16) throw new Error(`bits must be 8 or 16, got ${bits}`);
    const pixels = pictureSize(width, height, this.largestSide);
    const values = new Uint16Array(pixels);
    if (effect.parameters.some((p) => p.word === 'mask')) {
      const m = settings.mask ?? effect.parameters.find((p) => p.word === 'mask').default;
      const grey = typeof m === 'string' ? this.builtinMask(m, width, height)
        : enoughBytes('mask', m, pixels, 'a mask name or width x height grey bytes');
      for (let i = 0; i < pixels; i++) values[i] = grey[i] * 257;
    } else {
      const blockSize = this.field(effect, settings, 'blockSize', 'block-size');
      const option = this.option(effect, settings);
      this.withMemory(2 * pixels, (ptr) => {
        this.check(this.x.qel_luma_map(effect.index, option, blockSize, width, height, ptr));
        values.set(new Uint16Array(this.x.memory.buffer, ptr, pixels));
      });
    }
    if (bits === 16) return values;
    return Uint8Array.from(values, (v) => Math.min(255, (v + 255) >> 8));
  }

  /** RGBA as a frame of `depth` bits holds it (16 bits keeps 5-6-5). */
  quantise(rgba, width, height, depth) {
    const n = pictureSize(width, height, this.largestSide) * 4;
    enoughBytes('rgba', rgba, n, 'RGBA of width x height');
    frameDepth(depth);
    const out = new Uint8ClampedArray(n);
    this.withMemory(2 * n, (ptr) => {
      this.bytes.set(rgba.subarray(0, n), ptr);
      this.check(this.x.qel_quantise(ptr, width, height, depth, ptr + n));
      out.set(this.bytes.subarray(ptr + n, ptr + 2 * n));
    });
    return out;
  }

  /** The record's option for the settings' pattern, stride or spread (or the raw option). */
  option(effect, settings) {
    const takes = (word) => effect.parameters.some((p) => p.word === word);
    for (const [name, word] of [['pattern', 'pattern'], ['stride', 'stride'], ['spread', 'spread'], ['mask', 'mask'], ['key', 'key']]) {
      if (settings[name] !== undefined && !takes(word)) {
        const takers = this.effects.filter((e) => e.parameters.some((p) => p.word === word)).map((e) => e.name);
        throw new Error(`${name} applies to ${takers.join(' and ')} only, not to ${effect.name}`);
      }
    }
    if (settings.pattern !== undefined) {
      const option = this.withString(settings.pattern, (p) => this.x.qel_pattern_option(p));
      if (option < 0) throw new Error(`unknown pattern '${settings.pattern}'; use ${this.patterns.join(', ')}`);
      return option;
    }
    const via = (fn, ...args) => this.withMemory(4, (ptr) => {
      this.check(fn(...args, ptr));
      return new DataView(this.x.memory.buffer).getInt32(ptr, true);
    });
    const range = (word) => effect.parameters.find((p) => p.word === word).range;
    if (settings.stride !== undefined)
      return via(this.x.qel_stride_option, wholeNumber('stride', settings.stride, range('stride')), settings.blockSize ?? 0);
    if (settings.spread !== undefined) return via(this.x.qel_spread_option, wholeNumber('spread', settings.spread, range('spread')));
    return settings.option === undefined ? 0 : wholeNumber('option', settings.option, OPTION_RANGE);
  }

  /** The block size or duration: the effect's range for it, else the record's field. */
  field(effect, settings, name, word) {
    if (settings[name] === undefined) return 0;
    const range = effect.parameters.find((p) => p.word === word)?.range ?? [0, this.largestSide];
    return wholeNumber(name, settings[name], range);
  }

  /**
   * A transition from two RGBA pictures of width x height. Refusals (a
   * stride the library would not take, say) throw an Error saying why.
   */
  transition(settings) {
    const { from, to, width, height } = settings;
    const effect = this.effect(settings.effect);
    if (!effect) throw new Error(`unknown effect '${settings.effect}'; the module offers ${this.effects.map((e) => `${e.index} ${e.name}`).join(', ')}`);
    const defaults = Object.fromEntries(effect.parameters.map((p) => [p.name, p.default]));
    const pixels = pictureSize(width, height, this.largestSide);
    const blockSize = this.field(effect, settings, 'blockSize', 'block-size');  // before the stride, which depends on it
    const option = this.option(effect, settings);
    const duration = this.field(effect, settings, 'duration', 'duration');
    const depth = frameDepth(settings.depth ?? 32);
    const elapsed = positiveNumber('elapsed', settings.elapsed ?? 1);
    enoughBytes('from', from, pixels * 4, 'RGBA of width x height');
    enoughBytes('to', to, pixels * 4, 'RGBA of width x height');
    let mask = null;
    if ('mask' in defaults) {
      const m = settings.mask ?? defaults.mask;
      mask = typeof m === 'string' ? this.builtinMask(m, width, height)
        : enoughBytes('mask', m, pixels, 'a mask name or width x height grey bytes');
    }
    const key = keyRgb(settings.key ?? defaults.key ?? 0);
    const size = 8 * pixels + (mask ? pixels : 0);
    const run = this.withString(settings.ease ?? this.eases[0], (ease) => this.withMemory(size, (ptr) => {
      const bytes = this.bytes;
      bytes.set(from.subarray(0, 4 * pixels), ptr);
      bytes.set(to.subarray(0, 4 * pixels), ptr + 4 * pixels);
      if (mask) bytes.set(mask.subarray(0, pixels), ptr + 8 * pixels);
      return address(this.x.qel_run_new(effect.index, option, blockSize, duration, depth, key, ease, elapsed,
        width, height, ptr, ptr + 4 * pixels, mask ? ptr + 8 * pixels : 0));
    }));
    this.check(run);
    return new Transition(this, run, effect, width, height, depth);
  }
}

function keyRgb(key) {
  if (typeof key === 'number') return wholeNumber('key', key, KEY_RANGE);
  const digits = String(key).replace(/^#|^0x/i, '');
  if (!/^[0-9a-f]{6}$/i.test(digits)) throw new Error(`key expects a colour as RRGGBB (six hex digits), got '${key}'`);
  return parseInt(digits, 16);
}

const released = new FinalizationRegistry(({ qel, run, frame }) => {
  qel.x.qel_run_free(run);
  qel.x.free(frame);
});

/** One transition: its forward sequence, and its frame at any time t. */
export class Transition {
  constructor(qel, run, effect, width, height, depth) {
    this.qel = qel;
    this.run = run;
    this.effect = effect.name;
    this.width = width;
    this.height = height;
    this.depth = depth;
    this.frameBytes = width * height * 4;
    try {
      this.frameBuffer = qel.allocate(this.frameBytes);
    } catch (err) {
      qel.x.qel_run_free(run);
      throw err;
    }
    released.register(this, { qel, run, frame: this.frameBuffer }, this);
  }

  live() {
    if (!this.run) throw new Error('qel: this transition was disposed');
    return this.run;
  }

  /** The planned Effect calls: the forward sequence has calls + 1 frames. */
  get calls() { return this.qel.x.qel_run_calls(this.live()); }
  /** The forward calls made so far. */
  get framesDone() { return this.qel.x.qel_run_frames_done(this.live()); }
  /** No forward frame left. */
  get ended() { return this.qel.x.qel_run_ended(this.live()) !== 0; }

  copyOut(out) {
    const target = out === undefined ? new Uint8ClampedArray(this.frameBytes)
      : enoughBytes('out', out, this.frameBytes, 'RGBA of width x height');
    target.set(this.qel.bytes.subarray(this.frameBuffer, this.frameBuffer + this.frameBytes));
    return target;
  }

  /** The next forward frame's call(s). False once none is left; throws on a refusal. */
  next() {
    const result = this.qel.x.qel_run_next(this.live());
    if (result < 0) this.qel.check(0);
    return result === 1;
  }

  /** The forward frame as it stands, as RGBA (into `out` if given). */
  frame(out) {
    this.qel.x.qel_run_frame(this.live(), this.frameBuffer);
    return this.copyOut(out);
  }

  /** The frame at time t, 0 ... 1, built from FROM and TO alone, as RGBA. */
  frameAt(t, out) {
    position(t);
    this.qel.check(this.qel.x.qel_run_frame_at(this.live(), t, this.frameBuffer));
    return this.copyOut(out);
  }

  /** The forward sequence from FROM again, played on to forward call `call`. */
  seek(call) {
    wholeNumber('call', call, [0, this.calls]);
    this.qel.check(this.qel.x.qel_run_seek(this.live(), call));
  }

  /** The forward sequence's frames in order, from FROM to the last, each a new RGBA array. */
  *frames() {
    this.seek(0);
    yield this.frame();
    while (this.next()) yield this.frame();
  }

  /** The record as the last forward call left it. */
  record() { return JSON.parse(this.qel.text(address(this.qel.x.qel_run_record(this.live(), 0)))); }
  /** The record as InitEffect left it. */
  initialised() { return JSON.parse(this.qel.text(address(this.qel.x.qel_run_record(this.live(), 1)))); }

  /** Frees the transition's memory in the module, and a forward MaskFade's hold on it. */
  dispose() {
    if (!this.run) return;
    released.unregister(this);
    this.qel.x.qel_run_free(this.run);
    this.qel.x.free(this.frameBuffer);
    this.run = 0;
  }
}
