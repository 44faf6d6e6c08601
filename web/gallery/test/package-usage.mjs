// @ts-check
// package-usage.mjs - the package as a user's program uses it, copied into a
// fresh folder that installed the tarball: type-checked there against
// qel.d.ts (tsc --checkJs), then run by Node. Exits non-zero on a fault.
import { load } from 'qel-effect';

const qel = await load();
const fail = (/** @type {string} */ why) => { throw new Error(why); };

const width = 48, height = 32;
const from = qel.builtinPicture('from', width, height);
const to = qel.builtinPicture('to', width, height, { keyHoles: true });
const fade = qel.effect('maskfade') ?? fail('no MaskFade');
const spread = fade.parameters.find((p) => p.name === 'spread');
if (spread?.default !== 256) fail(`MaskFade's spread defaults to ${spread?.default}`);

const t = qel.transition({ effect: fade.name, from, to, width, height, mask: 'radial', ease: 'in-out', depth: 16 });
/** @type {Uint8ClampedArray[]} */
const frames = [...t.frames()];
if (frames.length !== t.calls + 1) fail(`${frames.length} forward frames for ${t.calls} calls`);
const same = (/** @type {Uint8ClampedArray} */ a, /** @type {Uint8ClampedArray} */ b) => a.every((v, i) => v === b[i]);
if (!same(frames[0], t.frameAt(0))) fail('the first forward frame is not the frame at 0');
if (!same(frames[frames.length - 1], t.frameAt(1))) fail('the last forward frame is not the frame at 1');
const record = t.initialised();
if (record.totalSteps !== 512 || record.bitsPerPixel !== 16) fail(`record ${JSON.stringify(record)}`);
t.dispose();
console.log(`package-usage: ${qel.effects.length} effects, ${frames.length} MaskFade frames`);
