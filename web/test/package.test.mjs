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
  copyFileSync(join(REPO_ROOT, 'web/test/package-usage.mjs'), usage);
  const tsc = join(REPO_ROOT, 'web/node_modules/typescript/bin/tsc');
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
  copyFileSync(join(REPO_ROOT, 'web/test/shared-cases.js'), join(installed.folder, 'shared-cases.js'));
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
