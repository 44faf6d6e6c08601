// host.js - the page as a 32-bit host of QEL_EffectDLL.
//
// A Transition owns, in one module instance's memory, an EffectContext, a
// MaskImage with its PixelFormat, and four pictures: the output, the two
// sources and FROM as stored at the run's depth (every frame_at starts from
// it). It fills the records byte by byte at their fixed offsets.
//
// Which picture goes where:
//   wipes and dissolves  srcBits = the incoming picture (TO)
//   MaskFade             srcBits = the background (FROM), overBits = the overlay (TO)
// In both, the output starts as FROM and is never cleared during a forward
// run: the library draws only what fell due in each call.
//
// Two ways to a frame, both by the plan of plan.js:
//   next()       the forward sequence: the plan's next call, on the record and
//                output as the previous call left them;
//   frameAt(t)   the frame at time t from FROM and TO alone: the output starts
//                as FROM, the record is filled afresh, InitEffect, and one call
//                catches up with every step due by t.
// MaskFade visits one row parity per drawing call, so its frameAt makes two
// passes (each with a fresh record and InitEffect, so each starts from
// position 0 with no lower threshold) and both parities show t's step. The
// forward sequence's last frame is frameAt(1): after the call that returns 0
// one parity still holds the previous call's levels, and at spread 1 the
// upper threshold's 16-bit wrap keeps another call from finishing them.

import { pitchFor, pixelFormatFor, colorKeyFor, encodePicture, decodePicture } from './pixels.js';
import { planCalls, placeOf, elapsedToReach, landing } from './plan.js';

/** EffectContext: 72 bytes, little-endian, 4-byte pointers. */
export const CTX = {
  dstBits: 0, srcBits: 4, overBits: 8, dstPitch: 12, srcPitch: 16, overPitch: 20,
  colorKey: 32, mask: 36, flags: 40, type: 42, elapsed: 44, bitsPerPixel: 48,
  width: 50, height: 52, totalSteps: 54, stride: 56, blockSize: 58, option: 60,
  duration: 62, position: 64, rate: 68, SIZE: 72,
};
/** MaskImage: the mask rows are held in the record itself from offset 16. */
export const MASK = { pitch: 0, format: 8, bits: 16 };
/** PixelFormat: 28 bytes. */
export const FORMAT = { shift0: 8, shift1: 9, shift2: 10, bitsPerPixel: 12, mask0: 16, mask1: 20, mask2: 24, SIZE: 28 };

export const LRSCROLL = 0, TBSCROLL = 1, PERCENTDOT = 2, RANDOMDOT = 3, MASKFADE = 4;
export const PATTERNS = ['Blinds', 'BlindsReverse', 'Cascade', 'CascadeReverse'];

/** The library's stride table: entry 0 is 1, entry n the n-th prime (to 7907). */
export const PRIME_TABLE = (() => {
  const table = [1];
  for (let n = 2; table.length < 1000; n++) {
    let prime = true;
    for (let i = 1; i < table.length && table[i] * table[i] <= n; i++) {
      if (n % table[i] === 0) { prime = false; break; }
    }
    if (prime) table.push(n);
  }
  return table;
})();

/** The tile size RandomDot will use for a host block size. */
export const randomDotTile = (blockSize) => Math.min(blockSize === 0 ? 8 : blockSize, 180);

/**
 * The RandomDot `option` that asks for `prime` as the stride with this block
 * size: its index in the table. The library refuses a stride when it or the
 * step count (tile size squared) divides the other and then draws one at
 * random; the page refuses it first, so what is asked for is what runs.
 * `prime` 0 asks for a random stride.
 */
export function strideOption(prime, blockSize) {
  if (prime === 0) return { option: 0 };
  const index = PRIME_TABLE.indexOf(prime);
  if (index < 1) return { error: `${prime} is not a prime up to 7907` };
  const steps = randomDotTile(blockSize) ** 2;
  const divides = prime > steps ? prime % steps === 0 : steps % prime === 0;
  if (divides) {
    return { error: steps === 1 ? 'a 1-pixel tile has one position: leave the stride random'
                                : `${prime} divides the tile size ${randomDotTile(blockSize)}` };
  }
  return { option: index };
}

/** MaskFade's `option` for a spread of 1..32511 steps: spread - 256. */
export function spreadOption(spread) {
  if (!Number.isInteger(spread) || spread < 1 || spread > 32511) return { error: 'spread runs from 1 to 32511' };
  return { option: spread - 256 };
}


export class Transition {
  /**
   * @param {import('./module.js').QelModule} mod  the instance this view owns
   */
  constructor(mod, width, height) {
    this.mod = mod;
    this.width = width;
    this.height = height;
    const pictureBytes = pitchFor(width, 32) * height;
    this.record = mod.alloc(CTX.SIZE, 8);
    this.format = mod.alloc(FORMAT.SIZE, 4);
    this.maskPitch = Math.ceil(width / 4) * 4;
    this.maskImage = mod.alloc(MASK.bits + this.maskPitch * height, 4);
    this.dst = mod.alloc(pictureBytes);
    this.src = mod.alloc(pictureBytes);
    this.over = mod.alloc(pictureBytes);
    this.base = mod.alloc(pictureBytes);
    this.pictureBytes = pictureBytes;
    this.from = null;       // RGBA of the outgoing picture / background
    this.to = null;         // RGBA of the incoming picture / overlay
    this.mask = new Uint8Array(width * height);
    this.params = null;
    this.plan = null;
    this.state = 'idle';    // running | ended | refused
    this.runs = 0;
    this.calls = 0;         // the forward calls the output shows
    this.lastResult = null;
  }

  setPictures(fromRgba, toRgba) { this.from = fromRgba; this.to = toRgba; }
  setMask(grey) { this.mask = grey; }

  /**
   * Starts a run: output = FROM, sources by effect, mask and format, then a
   * freshly filled record and InitEffect (which rewrites host parameters, so a
   * restart never reuses the old record), and the plan of the calls.
   * params: { type, option, blockSize, duration, colorKey (the colour 0xRRGGBB), depth, ease, perCall }
   * Returns InitEffect's result.
   */
  start(params) {
    const { width, height, mod } = this;
    const { type, depth } = params;
    const pitch = pitchFor(width, depth);
    const u8 = mod.u8;
    encodePicture(this.from, width, height, depth, u8, this.base, pitch);
    if (type === MASKFADE) {
      encodePicture(this.from, width, height, depth, u8, this.src, pitch);
      encodePicture(this.to, width, height, depth, u8, this.over, pitch);
      this.writeMask(depth);
    } else {
      encodePicture(this.to, width, height, depth, u8, this.src, pitch);
    }
    this.params = { ease: 'linear', perCall: 1, ...params };
    this.runs++;
    this.calls = 0;
    this.plan = null;
    this.restoreFrom();
    this.lastResult = this.initialise(this.params.option ?? 0);
    if (this.lastResult !== 1) {
      this.state = 'refused';
      this.refusal = 'InitEffect refused the record';
      return this.lastResult;
    }
    const rec = this.readRecord();
    this.totalSteps = rec.totalSteps;
    this.rate = rec.rate;
    this.option = this.pinnedOption(rec);
    const plan = planCalls(rec.totalSteps, rec.rate, this.params.perCall, this.params.ease);
    if (plan.error) {
      this.state = 'refused';
      this.refusal = plan.error;
      return 0;
    }
    this.plan = plan;
    this.state = 'running';
    return 1;
  }

  /**
   * The `option` every later InitEffect of this run gets. RandomDot keeps the
   * stride the first InitEffect drew (or was asked for) for the whole
   * transition, so frames at other times build on each other: the option
   * then names that stride's entry in the table. A 1-pixel tile has the one
   * stride, so there is nothing to pin.
   */
  pinnedOption(initialised) {
    const asked = this.params.option ?? 0;
    if (this.params.type !== RANDOMDOT || initialised.blockSize <= 1) return asked;
    const entry = PRIME_TABLE.indexOf(initialised.stride);
    return entry > 0 ? entry : asked;
  }

  /** The output back to FROM at the run's depth. */
  restoreFrom() {
    this.mod.u8.copyWithin(this.dst, this.base, this.base + this.pictureBytes);
  }

  /** Fills all 72 bytes of the record afresh and runs InitEffect. */
  initialise(option) {
    const { mod, width, height } = this;
    const params = this.params;
    const isFade = params.type === MASKFADE;
    const pitch = pitchFor(width, params.depth);
    const dv = mod.dv;
    const r = this.record;
    mod.u8.fill(0, r, r + CTX.SIZE);
    dv.setUint32(r + CTX.dstBits, this.dst, true);
    dv.setUint32(r + CTX.srcBits, this.src, true);
    dv.setUint32(r + CTX.overBits, isFade ? this.over : 0, true);
    dv.setInt32(r + CTX.dstPitch, pitch, true);
    dv.setInt32(r + CTX.srcPitch, pitch, true);
    dv.setInt32(r + CTX.overPitch, isFade ? pitch : 0, true);
    dv.setUint32(r + CTX.colorKey, isFade ? colorKeyFor(params.depth, params.colorKey) : 0, true);
    dv.setUint32(r + CTX.mask, isFade ? this.maskImage : 0, true);
    dv.setUint16(r + CTX.type, params.type, true);
    dv.setInt16(r + CTX.bitsPerPixel, params.depth, true);
    dv.setInt16(r + CTX.width, width, true);
    dv.setInt16(r + CTX.height, height, true);
    dv.setInt16(r + CTX.blockSize, params.blockSize ?? 0, true);
    dv.setInt16(r + CTX.option, option, true);
    dv.setInt16(r + CTX.duration, params.duration ?? 0, true);
    return mod.exports.InitEffect(r);
  }

  writeMask(depth) {
    const { mod, width, height } = this;
    const dv = mod.dv;
    const f = this.format;
    const layout = pixelFormatFor(depth);
    mod.u8.fill(0, f, f + FORMAT.SIZE);
    dv.setInt8(f + FORMAT.shift0, layout.shifts[0]);
    dv.setInt8(f + FORMAT.shift1, layout.shifts[1]);
    dv.setInt8(f + FORMAT.shift2, layout.shifts[2]);
    dv.setInt32(f + FORMAT.bitsPerPixel, layout.bitsPerPixel, true);
    dv.setUint32(f + FORMAT.mask0, layout.masks[0], true);
    dv.setUint32(f + FORMAT.mask1, layout.masks[1], true);
    dv.setUint32(f + FORMAT.mask2, layout.masks[2], true);

    const m = this.maskImage;
    mod.u8.fill(0, m, m + MASK.bits);
    dv.setInt16(m + MASK.pitch, this.maskPitch, true);
    dv.setUint32(m + MASK.format, f, true);
    const u8 = mod.u8;
    for (let y = 0; y < height; y++) {
      u8.set(this.mask.subarray(y * width, (y + 1) * width), m + MASK.bits + y * this.maskPitch);
    }
  }

  /** One raw Effect call with this `elapsed`; returns the library's result. */
  effect(elapsed) {
    this.mod.dv.setFloat32(this.record + CTX.elapsed, elapsed, true);
    return this.mod.exports.Effect(this.record);
  }

  /**
   * The forward sequence's next frame: the plan's next call. Returns the
   * library's result (0 once the transition has ended).
   */
  next() {
    if (this.state !== 'running') return 0;
    const result = this.effect(this.plan.elapsed[this.calls]);
    this.calls++;
    this.lastResult = result;
    if (result === 0 || this.calls >= this.plan.calls) {
      if (this.params.type === MASKFADE) this.frameAt(1);
      this.state = 'ended';
    }
    return result;
  }

  /**
   * Draws the frame at time t (0 ... 1) from FROM and TO alone, whatever was
   * drawn before. Afterwards the run stands at forward call i = floor(t * N):
   * the record holds the chain's position after call i, so next() goes on
   * with call i + 1 exactly as the forward sequence would. (Call i + 1 redraws
   * from the chain's whole step k_i; a t between calls may show steps beyond
   * it, and drawing a step again changes nothing.) Returns where t stands:
   * { call, step, position } (see placeOf).
   */
  frameAt(t) {
    if (!this.plan) return null;
    const place = placeOf(this.plan, t, this.totalSteps);
    const { rate, totalSteps } = this;
    // [position, step] of each catch-up call, each after a fresh InitEffect.
    const passes = [[place.position, place.step]];
    if (this.params.type === MASKFADE) {
      passes.push(passes[0]);
      // The library keeps the low 16 bits of its upper threshold, P' * 256 /
      // spread. Past 65535 (spread 1, from position 256 on) the window holds
      // only the low mask values, and a frame drawn from FROM would fall back
      // towards it: both parities at the step just below that position
      // first, then t's.
      const spread = this.params.option + 256;
      const landed = landing(rate, elapsedToReach(place.step, rate, totalSteps, place.position), totalSteps);
      if (place.step > 0 && Math.trunc((landed * 256) / spread) >= 65536) {
        const below = Math.ceil(256 * spread) - 1;
        passes.unshift([below + 0.5, below], [below + 0.5, below]);
      }
    }
    this.restoreFrom();
    for (const [position, step] of passes) {
      this.initialise(this.option);
      if (step > 0) this.lastResult = this.effect(elapsedToReach(step, rate, totalSteps, position));
    }
    if (place.call >= this.plan.calls) {
      this.calls = this.plan.calls;
      this.state = 'ended';
    } else {
      this.mod.dv.setFloat32(this.record + CTX.position, this.plan.positions[place.call], true);
      this.calls = place.call;
      this.state = 'running';
    }
    return place;
  }

  /** The output picture as RGBA, into `rgba` (width * height * 4). */
  readOutput(rgba) {
    const depth = this.params.depth;
    decodePicture(this.mod.u8, this.dst, pitchFor(this.width, depth), this.width, this.height, depth, rgba);
  }

  /** The record as the library left it. */
  readRecord() {
    const dv = this.mod.dv;
    const r = this.record;
    return {
      flags: dv.getUint16(r + CTX.flags, true),
      type: dv.getUint16(r + CTX.type, true),
      elapsed: dv.getFloat32(r + CTX.elapsed, true),
      bitsPerPixel: dv.getInt16(r + CTX.bitsPerPixel, true),
      width: dv.getInt16(r + CTX.width, true),
      height: dv.getInt16(r + CTX.height, true),
      totalSteps: dv.getInt16(r + CTX.totalSteps, true),
      stride: dv.getInt16(r + CTX.stride, true),
      blockSize: dv.getInt16(r + CTX.blockSize, true),
      option: dv.getInt16(r + CTX.option, true),
      duration: dv.getInt16(r + CTX.duration, true),
      position: dv.getFloat32(r + CTX.position, true),
      rate: dv.getFloat32(r + CTX.rate, true),
      // After InitEffect for MaskFade, bytes 56..59 hold the level table's address.
      levelTable: dv.getUint32(r + CTX.stride, true),
    };
  }
}
