// The npm package from its tarball, installed offline into a fresh folder:
// its declarations against a user's program, the shared frame-at cases in
// Node and in Chromium (where it fetches its wasm), and the refusals a user
// meets.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { REPO_ROOT } from '../tools/static-server.mjs';
import { launch } from './browser.mjs';
import { installFresh, packTarball } from './package-install.mjs';
import { sharedCases } from './shared-cases.js';

const CASES = JSON.parse(readFileSync(join(REPO_ROOT, 'tools/tests/frame_at_cases.json'), 'utf8'));
let installed;
let qelModule;

before(async () => {
  installed = installFresh(packTarball());
  qelModule = await import(pathToFileURL(join(installed.folder, 'node_modules/qel-effect/qel.js')).href);
});
after(() => installed?.remove());

test('the declarations state the catalog\'s bounds, which the catalog hands out', async () => {
  const qel = await qelModule.load();
  const declared = readFileSync(join(installed.folder, 'node_modules/qel-effect/qel.d.ts'), 'utf8');
  const spread = qel.effect('MaskFade').parameters.find((p) => p.word === 'spread');
  assert.match(declared, new RegExp(`MaskFade: ${spread.range[0]} \\.\\.\\. ${spread.range[1]} steps`));
  assert.deepEqual(qel.effect('LRScroll').parameters.find((p) => p.word === 'block-size').range, [0, 32767]);
});

test('a user\'s program type-checks against qel.d.ts and runs', () => {
  const usage = join(installed.folder, 'usage.mjs');
  copyFileSync(join(REPO_ROOT, 'web/gallery/test/package-usage.mjs'), usage);
  const tsc = join(REPO_ROOT, 'web/gallery/node_modules/typescript/bin/tsc');
  execFileSync(process.execPath, [tsc, '--noEmit', '--strict', '--allowJs', '--checkJs', '--module', 'nodenext',
    '--moduleResolution', 'nodenext', '--target', 'es2022', '--lib', 'es2022,dom', usage], { cwd: installed.folder, stdio: 'pipe' });
  const out = execFileSync(process.execPath, [usage], { cwd: installed.folder, encoding: 'utf8' });
  assert.match(out, /package-usage: 5 effects/);
});

test('Node: the installed package gives the frames of the cases shared with the C++ host library', async () => {
  assert.ok(CASES.cases.length > 0);
  assert.deepEqual(await sharedCases(qelModule.load, CASES), []);
});

test('Chromium: the installed package fetches its wasm and gives the same frames', async () => {
  copyFileSync(join(REPO_ROOT, 'web/gallery/test/shared-cases.js'), join(installed.folder, 'shared-cases.js'));
  writeFileSync(join(installed.folder, 'index.html'), '<!doctype html><title>qel-effect</title>');
  const { browser, url, close } = await launch({ root: installed.folder });
  try {
    const page = await browser.newPage();
    await page.goto(`${url}/`);
    const wrong = await page.evaluate(async (file) => {
      const { load } = await import('/node_modules/qel-effect/qel.js');
      const { sharedCases: run } = await import('/shared-cases.js');
      return run(load, file);
    }, CASES);
    assert.deepEqual(wrong, []);
  } finally {
    await close();
  }
});

test('refusals say why, and one instance plays one forward MaskFade at a time', async () => {
  const qel = await qelModule.load();
  const [w, h] = [24, 16];
  const pictures = { from: qel.builtinPicture('from', w, h), to: qel.builtinPicture('to', w, h), width: w, height: h };
  const refused = [
    [{ effect: 'RandomDot', blockSize: 9, stride: 3 }, /3 divides the block size 9/],
    [{ effect: 'MaskFade', spread: 0 }, /1 \.\.\. 32511/],
    [{ effect: 'LRScroll', spread: 3 }, /spread applies to MaskFade only, not to LRScroll/],
    [{ effect: 'LRScroll', pattern: 'zigzag' }, /unknown pattern 'zigzag'; use blinds, blinds-reverse/],
    [{ effect: 'TBScroll', ease: 'bounce' }, /unknown ease 'bounce'; use linear, in, out or in-out/],
    [{ effect: 'MaskFade', mask: 'stars' }, /unknown mask 'stars'/],
    [{ effect: 'Swirl' }, /unknown effect 'Swirl'; the module offers 0 LRScroll/],
  ];
  for (const [settings, message] of refused) assert.throws(() => qel.transition({ ...pictures, ...settings }), message);

  const first = qel.transition({ ...pictures, effect: 'MaskFade' });
  const second = qel.transition({ ...pictures, effect: 'MaskFade', mask: 'noise' });
  assert.equal(first.next(), true);
  assert.throws(() => second.next(), /MaskFade/);
  assert.equal(second.frameAt(0.5).length, w * h * 4, 'frameAt beside the live fade');
  first.dispose();
  assert.equal(second.next(), true);
  assert.throws(() => first.frame(), /disposed/);
  second.dispose();
});

test('every number and array is checked before the module sees it, as the other front ends check them', async () => {
  const qel = await qelModule.load();
  const [w, h] = [24, 16];
  const pictures = { from: qel.builtinPicture('from', w, h), to: qel.builtinPicture('to', w, h), width: w, height: h };
  const t = qel.transition({ ...pictures, effect: 'LRScroll' });
  const make = (settings) => () => qel.transition({ ...pictures, effect: 'LRScroll', ...settings });
  const whole = (name, range, got) => new RegExp(`${name} must be a whole number ${range}, got ${got}$`);
  const refused = [
    // Numbers the module's 32-bit arguments would change: wrapped, or NaN and Infinity made 0.
    [make({ blockSize: 1e12 }), whole('blockSize', '0 \\.\\.\\. 32767', '1000000000000')],
    [make({ blockSize: NaN }), whole('blockSize', '0 \\.\\.\\. 32767', 'NaN')],
    [make({ blockSize: Infinity }), whole('blockSize', '0 \\.\\.\\. 32767', 'Infinity')],
    [make({ duration: 2.5 }), /duration must be a whole number/],
    [make({ option: 40000 }), /option must be a whole number -32768 \.\.\. 32767/],
    [make({ elapsed: NaN }), /elapsed must be a finite number above 0, got NaN/],
    [make({ depth: 8 }), /depth must be 16, 24 or 32, got 8/],
    [make({ width: 2 ** 32 + w }), /width must be a whole number 1 \.\.\. 32767/],
    [make({ from: pictures.from.subarray(4) }), /from must be RGBA of width x height: 1536 bytes, got 1532/],
    [make({ to: 'pixels' }), /to must be RGBA of width x height, got string/],
    [() => qel.transition({ ...pictures, effect: 'MaskFade', spread: NaN }), /spread must be a whole number 1 \.\.\. 32511, got NaN/],
    [() => qel.transition({ ...pictures, effect: 'MaskFade', key: 2 ** 32 + 0xff00ff }), /key must be a whole number/],
    [() => qel.transition({ ...pictures, effect: 'MaskFade', mask: new Uint8Array(5) }), /mask must be a mask name or width x height grey bytes: 384 bytes, got 5/],
    [() => qel.transition({ ...pictures, effect: 'RandomDot', stride: 2 ** 32 + 29 }), /stride must be a whole number 2 \.\.\. 7907/],
    // Sizes before any array is made of them.
    [() => qel.builtinPicture('from', -1, 5), /width must be a whole number 1 \.\.\. 32767, got -1/],
    [() => qel.builtinMask('radial', 8, 0.5), /height must be a whole number 1 \.\.\. 32767, got 0.5/],
    // A short buffer is not read past its end (the bytes beyond would be the module's freed memory).
    [() => qel.quantise(new Uint8Array(4), w, h, 16), /rgba must be RGBA of width x height: 1536 bytes, got 4/],
    [() => qel.quantise(pictures.from, w, h, 15), /depth must be 16, 24 or 32/],
    // Times outside the transition, as Python refuses them.
    [() => t.frameAt(-1), /t must be 0 \.\.\. 1, got -1/],
    [() => t.frameAt(2), /t must be 0 \.\.\. 1, got 2/],
    [() => t.frameAt(NaN), /t must be 0 \.\.\. 1, got NaN/],
    [() => t.frameAt('0.5'), /t must be a number/],
    [() => t.seek(NaN), new RegExp(`call must be a whole number 0 \\.\\.\\. ${t.calls}, got NaN`)],
    [() => t.seek(t.calls + 1), /call must be a whole number/],
    [() => t.frame(new Uint8ClampedArray(3)), /out must be RGBA of width x height: 1536 bytes, got 3/],
  ];
  for (const [call, message] of refused) assert.throws(call, message);
  // The edges themselves are taken.
  assert.equal(t.frameAt(0).length, w * h * 4);
  assert.deepEqual(t.frameAt(1), qel.quantise(pictures.to, w, h, 32));
  t.seek(t.calls);
  assert.equal(t.ended, true);
  t.dispose();
});

test('past 2 GiB of module memory, pointers stay addresses: the same pictures, frames and records', async () => {
  const settings = { effect: 'MaskFade', mask: 'radial', spread: 64 };
  const [w, h] = [40, 30];
  const run = (qel) => {
    const from = qel.builtinPicture('from', w, h), to = qel.builtinPicture('to', w, h, { keyHoles: true });
    const t = qel.transition({ ...settings, from, to, width: w, height: h });
    const got = { from, quantised: qel.quantise(to, w, h, 16), mask: qel.builtinMask('clock', w, h),
      frame: t.frameAt(0.4), record: t.initialised(), addresses: [t.run, t.frameBuffer] };
    t.dispose();
    return got;
  };
  const low = run(await qelModule.load());
  // Memory held up to 2 GiB (never touched, so it costs no resident memory),
  // then the small free space below it used up, so that what the package
  // allocates next lies above 2 GiB, where a signed i32 is negative.
  const high = await qelModule.load();
  for (let i = 0; i < 4; i++) assert.ok(high.x.malloc(2 ** 29), 'the module grows to 2 GiB');
  for (let i = 0; i < 100000 && (high.x.malloc(64) >>> 0) < 2 ** 31; i++);
  const got = run(high);
  assert.ok(got.addresses.every((a) => a >= 2 ** 31), `allocated at ${got.addresses}, not above 2 GiB`);
  for (const part of ['from', 'quantised', 'mask', 'frame', 'record']) assert.deepEqual(got[part], low[part], part);
});

test('a frame buffer the module cannot allocate is refused, not written at address 0', async () => {
  const qel = await qelModule.load();
  const [w, h] = [24, 16];
  const pictures = { from: qel.builtinPicture('from', w, h), to: qel.builtinPicture('to', w, h), width: w, height: h };
  // The module's malloc, failing for the frame's size alone.
  const exports = qel.x;
  qel.x = { ...exports, malloc: (n) => (n === w * h * 4 ? 0 : exports.malloc(n)) };
  assert.throws(() => qel.transition({ ...pictures, effect: 'TBScroll' }), /qel: no memory for 1536 bytes/);
  qel.x = exports;
  assert.equal(qel.transition({ ...pictures, effect: 'TBScroll' }).frameAt(1).length, w * h * 4);
});

test('luma maps: each pixel at the moment of its step, 8 bits by the same rule, MaskFade its mask', async () => {
  const qel = await qelModule.load();
  // PercentDot uncovers one position of every 4 x 4 tile per step, 16 steps:
  // every tile holds each moment ceil(k * 65536 / 16) once.
  const map = qel.lumaMap('PercentDot', 8, 4);
  assert.ok(map instanceof Uint16Array && map.length === 32);
  const moments = Array.from({ length: 16 }, (_, k) => Math.min(65535, Math.ceil(((k + 1) * 65536) / 16)));
  for (const [x0, y0] of [[0, 0], [4, 0]]) {
    const tile = [];
    for (let y = y0; y < y0 + 4; y++) for (let x = x0; x < x0 + 4; x++) tile.push(map[y * 8 + x]);
    assert.deepEqual(tile.sort((a, b) => a - b), moments);
  }
  const eight = qel.lumaMap('LRScroll', 37, 5, { pattern: 'cascade', bits: 8 });
  const sixteen = qel.lumaMap('LRScroll', 37, 5, { pattern: 'cascade' });
  assert.deepEqual(Array.from(eight), Array.from(sixteen, (v) => Math.min(255, (v + 255) >> 8)));
  // Columns turn whole: every row of LRScroll's map is the first.
  for (let y = 1; y < 5; y++) assert.deepEqual(sixteen.subarray(y * 37, y * 37 + 37), sixteen.subarray(0, 37));
  assert.deepEqual(Array.from(qel.lumaMap('MaskFade', 9, 7, { mask: 'radial' })),
    Array.from(qel.builtinMask('radial', 9, 7), (g) => g * 257));
  assert.throws(() => qel.lumaMap('PercentDot', 8, 8, { pattern: 'blinds' }), /pattern applies to/);
  assert.throws(() => qel.lumaMap('LRScroll', 8, 8, { bits: 12 }), /bits must be 8 or 16/);
  assert.throws(() => qel.lumaMap('RandomDot', 8, 8, { stride: 4 }), /stride/);
});
