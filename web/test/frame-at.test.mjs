// The page's host rule in the browser: the plan against the library's own
// clock, the frame at any time against the forward sequence, MaskFade against
// the blend model, and the cases shared with the C++ host library. Each case runs in its own module instance in the page
// (harness.js), on the built-in pictures.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO_ROOT } from '../tools/static-server.mjs';
import { openGallery } from './browser.mjs';

let gallery;
let page;

before(async () => { gallery = await openGallery(); ({ page } = gallery); });
after(async () => { await gallery?.close(); });

/** Runs harness.js's `name` in the page with `arg`. */
const inPage = (name, arg, { freshSeeds = false } = {}) => page.evaluate(async ([fn, a, seeds]) => {
  const h = await import('/web/test/harness.js');
  if (seeds) h.seedChangesEveryCall();
  return h[fn](a);
}, [name, arg, freshSeeds]);

const LR = 0, TB = 1, PERCENT = 2, RANDOM = 3, FADE = 4;

describe('the plan has exactly the calls the transition takes', () => {
  // Eased plans used to overshoot: their short late calls reach the end
  // early (LRScroll's cascade at width 640, eased out, ended at call 151 of
  // 161). Fractional calls leave float sums just short of the end.
  const cases = [
    { type: LR, option: 2, width: 640, ease: 'out' },
    { type: LR, option: 0, ease: 'in', perCall: 0.7 },
    { type: LR, option: 3, ease: 'in-out', perCall: 2.5, blockSize: 5 },
    { type: TB, option: 1, ease: 'out', perCall: 0.3 },
    { type: TB, option: 2, ease: 'in', blockSize: 3, duration: 7 },
    { type: PERCENT, perCall: 0.1 },
    { type: PERCENT, ease: 'out', perCall: 0.45 },
    { type: RANDOM, blockSize: 12, option: 3, ease: 'in-out', perCall: 0.7 },
    { type: FADE, option: -255, ease: 'out', perCall: 0.7 },
    { type: FADE, option: 344, ease: 'in', perCall: 1.3, duration: 90 },
  ];
  for (const c of cases) {
    test(JSON.stringify(c), async () => {
      const { calls, ones, last } = await inPage('planAgainstLibrary', c);
      assert.ok(ones, `the library ended before planned call ${calls}`);
      assert.equal(last, 0, `the library goes on after planned call ${calls}`);
    });
  }
});

describe('frameAt(i / N) is the forward frame i, byte for byte, in any order', () => {
  // Each case also resumes forward play from a frameAt and checks the frames
  // that follow. PercentDot at 0.1 per call: at call 225 the chain stands at
  // 7.99998 while one rounding of the summed time gives step 8.
  const cases = [
    { type: LR, option: 0, depth: 32, picks: [0, 1, 20, -1, 99999] },
    { type: LR, option: 1, depth: 24, ease: 'in', perCall: 0.7, picks: [0, 3, 40, -1, 99999] },
    { type: LR, option: 2, depth: 16, ease: 'out', width: 640, picks: [0, 10, 80, 150, -1, 99999] },
    { type: LR, option: 3, depth: 32, ease: 'in-out', perCall: 2.5, blockSize: 5, picks: [0, 2, 30, -1, 99999] },
    { type: TB, option: 0, depth: 16, ease: 'out', perCall: 0.3, picks: [0, 7, 77, -1, 99999] },
    { type: TB, option: 1, depth: 32, picks: [0, 5, 22, 99999] },
    { type: TB, option: 2, depth: 24, ease: 'in', blockSize: 3, picks: [0, 4, 100, -1, 99999] },
    { type: TB, option: 3, depth: 32, ease: 'in-out', perCall: 0.7, picks: [0, 9, 33, -1, 99999] },
    { type: PERCENT, depth: 32, perCall: 0.1, picks: [0, 1, 225, 449, 99999] },
    { type: PERCENT, depth: 24, ease: 'out', picks: [0, 2, 20, -1, 99999] },
    { type: RANDOM, depth: 32, ease: 'in-out', perCall: 0.7, picks: [0, 3, 30, -1, 99999] },
    { type: RANDOM, depth: 16, blockSize: 12, option: 3, picks: [0, 1, 25, -1, 99999] },
    { type: RANDOM, depth: 24, blockSize: 1, picks: [0, 1, 99999] },
  ];
  for (const { picks, ...c } of cases) {
    test(JSON.stringify(c), async () => {
      // Every InitEffect sees a new seed: a RandomDot stride that frameAt did
      // not keep would show at once.
      const r = await inPage('forwardAgainstFrameAt', { picks, ...c }, { freshSeeds: true });
      assert.equal(r.frames, Object.keys(r.mismatches).length, 'a pick was never reached forward');
      for (const [i, bytes] of Object.entries(r.mismatches)) assert.equal(bytes, 0, `frame ${i} of ${r.calls}: ${bytes} bytes differ`);
      for (const [i, bytes] of Object.entries(r.resumed)) assert.equal(bytes, 0, `resumed play, frame ${i} of ${r.calls}: ${bytes} bytes differ`);
    });
  }
});

test('RandomDot frames between the calls build on each other', async () => {
  const times = [0.05, 0.13, 0.37, 0.5, 0.61, 0.89, 0.99, 1];
  const { lost, changed } = await inPage('framesBuildOnEachOther',
    { type: RANDOM, blockSize: 16, depth: 32, ease: 'in', times }, { freshSeeds: true });
  assert.deepEqual(lost, times.map(() => 0));
  for (let i = 1; i < changed.length; i++) assert.ok(changed[i] > changed[i - 1], `t = ${times[i]} drew nothing new`);
});

describe('MaskFade at any t is the blend model at its step, never stepping back', () => {
  // Spread 1 from position 256: the upper threshold wraps and holds only the
  // low mask values, so a frame drawn from FROM there alone would lose most
  // of the fade. Each case also plays forward at 0.1 per call, which keeps
  // several calls inside step 256 at spread 1: the forward run must end on TO
  // there too (one more call after the end left 1500 of 6144 pixels short).
  const cases = [
    { option: -255, mask: 'noise', times: [0, 0.2, 0.6, { position: 255.5 }, { position: 256.5 }, { position: 256.99 }, 1] },
    { option: -216, mask: 'radial', times: [0, 0.1, 0.45, 0.8, 1] },
    { option: 0, mask: 'clock', ease: 'in-out', times: [0, 0.25, 0.5, 0.75, 0.99, 1] },
    { option: 344, mask: 'linear', colorKey: 0x123456, times: [0, 0.3, 0.7, 1] },
  ];
  for (const { times, ...c } of cases) {
    test(JSON.stringify(c), async () => {
      const r = await inPage('maskFadeAgainstModel', { type: FADE, times, forwardPerCall: 0.1, ...c });
      for (const { time, step, wrong } of r.results) assert.equal(wrong, 0, `t = ${time} (step ${step}): ${wrong} of ${r.pixels} pixels off the model`);
      assert.equal(r.backwards, 0, 'a channel moved back towards FROM as t grew');
      assert.equal(r.forwardWrong, 0, `the forward run's last frame has ${r.forwardWrong} pixels short of TO`);
    });
  }
});

test('the page\'s host gives the frames of the cases shared with the C++ host library', async () => {
  // tools/tests/frame_at_cases.json: written and checked by the C++ tests.
  const file = JSON.parse(readFileSync(join(REPO_ROOT, 'tools/tests/frame_at_cases.json'), 'utf8'));
  assert.ok(file.cases.length > 0);
  assert.deepEqual(await inPage('sharedCases', file), []);
});
