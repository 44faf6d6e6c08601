// qel.d.ts - the types of qel.js.

/** Where qel_host.wasm is, or its bytes. */
export interface LoadOptions {
  wasm?: string | URL | ArrayBuffer | ArrayBufferView;
}

/** A fresh instance of the host library with the effects, its memory its own. */
export function load(options?: LoadOptions): Promise<Qel>;

/** A parameter an effect takes, from the host's catalog. */
export interface ParameterInfo {
  /** The setting's name here: "pattern", "blockSize", "duration", "stride", "spread", "mask", "key". */
  readonly name: string;
  /** The host's word for it: "block-size" (qel-render's --block-size, Python's block_size). */
  readonly word: string;
  /** What it takes, as help shows it: "N", "PRIME", "1..32511", "RRGGBB", ... */
  readonly takes: string;
  /** The default; null where the library draws one (RandomDot's stride). */
  readonly default: number | string | null;
  /** A bound worth saying beside the default ("at most 180"), or "". */
  readonly limit: string;
  /** For a number: the lowest and highest whole number the record's field takes. */
  readonly range?: readonly [number, number];
}

export interface EffectInfo {
  /** The record's `type`. */
  readonly index: number;
  readonly name: string;
  readonly summary: string;
  readonly parameters: readonly ParameterInfo[];
}

export type Depth = 16 | 24 | 32;

/** Pictures are RGBA, width x height, row after row (alpha is ignored). */
export type Rgba = Uint8Array | Uint8ClampedArray;

export interface TransitionSettings {
  /** A name (any case) or the index of one of `effects`. */
  effect: string | number;
  from: Rgba;
  to: Rgba;
  width: number;
  height: number;
  /** LRScroll, TBScroll: one of `patterns`. */
  pattern?: string;
  /** Band size of the wipes, tile size of RandomDot; 0: the effect's default. */
  blockSize?: number;
  /** Time units of the transition; 0: the effect's default. */
  duration?: number;
  /** RandomDot: a prime of the stride table that does not divide the tile's positions; drawn when absent. */
  stride?: number;
  /** MaskFade: 1 ... 32511 steps over which the pixels start. */
  spread?: number;
  /** MaskFade: one of `masks`, or width x height grey bytes (0 fades first). */
  mask?: string | Uint8Array;
  /** MaskFade: TO's colour left transparent, 0xRRGGBB or "RRGGBB". */
  key?: number | string;
  /** The record's option, raw, when no pattern, stride or spread is given. */
  option?: number;
  /** The frame layout the effect draws in (32). */
  depth?: Depth;
  /** One of `eases` ("linear"). */
  ease?: string;
  /** Time units per frame (1). */
  elapsed?: number;
}

/** The record's fields, as the library left them. */
export interface RecordFields {
  flags: number;
  type: number;
  elapsed: number;
  bitsPerPixel: number;
  width: number;
  height: number;
  totalSteps: number;
  stride: number;
  blockSize: number;
  option: number;
  duration: number;
  position: number;
  rate: number;
  colorKey: number;
}

/**
 * Every number and array is checked before the module sees it (docs/web.md,
 * "The package's argument rules"): a number out of its range, not whole
 * where a whole one is asked for, NaN or Infinity, or an array shorter than
 * the sizes say, throws a RangeError (a TypeError for a value of the wrong
 * kind) naming the argument.
 */
export class Qel {
  /** The library's category name ("Effect"). */
  readonly category: string;
  /** The module's effects in index order, with their parameters and defaults. */
  readonly effects: readonly EffectInfo[];
  /** The wipes' patterns, in the order of their option values. */
  readonly patterns: readonly string[];
  readonly eases: readonly string[];
  /** The built-in masks' names. */
  readonly masks: readonly string[];
  /** The largest width and height of a picture (32767). */
  readonly largestSide: number;

  /** An effect by name (any case) or index. */
  effect(nameOrIndex: string | number): EffectInfo | undefined;
  /** A built-in picture as RGBA; keyHoles puts discs of `key` (0xRRGGBB, default magenta) on "to". */
  builtinPicture(which: 'from' | 'to', width: number, height: number,
    options?: { keyHoles?: boolean; key?: number }): Uint8ClampedArray;
  /** A built-in mask as one grey byte per pixel. */
  builtinMask(name: string, width: number, height: number): Uint8Array;
  /** The effect as a grey map of when each pixel changes (qel-render --luma's rule): 16 bits, or 8 with bits: 8. */
  lumaMap(effect: string | number, width: number, height: number,
    settings?: { pattern?: string; blockSize?: number; stride?: number; mask?: string | Uint8Array; bits?: 16 }): Uint16Array;
  lumaMap(effect: string | number, width: number, height: number,
    settings: { pattern?: string; blockSize?: number; stride?: number; mask?: string | Uint8Array; bits: 8 }): Uint8Array;
  /** RGBA as a frame of `depth` bits holds it. */
  quantise(rgba: Rgba, width: number, height: number, depth: Depth): Uint8ClampedArray;
  /** A transition; throws an Error saying why the host refuses the settings. */
  transition(settings: TransitionSettings): Transition;
}

export class Transition {
  readonly effect: string;
  readonly width: number;
  readonly height: number;
  readonly depth: Depth;
  /** The planned Effect calls: the forward sequence has calls + 1 frames. */
  readonly calls: number;
  /** Forward calls made so far. */
  readonly framesDone: number;
  /** No forward frame left. */
  readonly ended: boolean;

  /** The next forward frame's call(s); false once none is left. Throws on a refusal
   * (a second forward MaskFade on one instance). */
  next(): boolean;
  /** The forward frame as it stands, as RGBA (into `out` if given). */
  frame(out?: Uint8ClampedArray): Uint8ClampedArray;
  /** The frame at time t, 0 ... 1 (outside it: a RangeError), from FROM and TO alone: t = i / calls is forward frame i. */
  frameAt(t: number, out?: Uint8ClampedArray): Uint8ClampedArray;
  /** The forward sequence from FROM again, played on to call `call`, a whole number 0 ... calls. */
  seek(call: number): void;
  /** The forward frames in order, FROM first, each a new RGBA array. */
  frames(): Generator<Uint8ClampedArray, void, unknown>;
  record(): RecordFields;
  initialised(): RecordFields;
  /** Frees its memory and a forward MaskFade's hold on the instance. */
  dispose(): void;
}
