// The gallery in a real browser (see browser.mjs). The page is the host; these
// tests look only at what it shows (canvases, the record panel, the status
// line, the scrub bar), as a user would. Screenshots go to build/web-artifacts/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { REPO_ROOT } from '../tools/static-server.mjs';
import { openGallery } from './browser.mjs';

const ARTIFACTS = join(REPO_ROOT, 'build/web-artifacts');
const NAMES = ['LRScroll', 'TBScroll', 'PercentDot', 'RandomDot', 'MaskFade'];

let gallery;
let browser;
let page;
let consoleErrors;

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  gallery = await openGallery();
  ({ browser, page, consoleErrors } = gallery);
});

after(async () => { await gallery?.close(); });

// --- helpers ---------------------------------------------------------------

const status = () => page.$eval('#status', (s) => ({ ...s.dataset }));
const field = async (name) => (await page.textContent(`#rec-${name}`)).trim();

/** Sets controls by id: selects by value, other inputs by filling. The effect
 * goes first, since it decides which other controls are enabled. */
async function configure(settings) {
  const entries = Object.entries(settings).sort(([a], [b]) => (b === 'effect') - (a === 'effect'));
  for (const [id, value] of entries) {
    const tag = await page.$eval(`#${id}`, (el) => el.tagName);
    if (tag === 'SELECT') await page.selectOption(`#${id}`, String(value));
    else await page.fill(`#${id}`, String(value));
  }
}

/** A run with these settings, played at speed until it ends. */
async function runToEnd(settings) {
  await page.setChecked('#loop', false);
  await configure({ speed: 8, ...settings });
  if ((await page.textContent('#play')) === 'Play') await page.click('#play');
  await page.click('#restart');
  await page.waitForSelector('#status[data-state="ended"]', { timeout: 20000 });
}

/**
 * Compares the output canvas pixel by pixel with what it should show: the
 * incoming picture, or (keyed) the outgoing one where the overlay has the key.
 * Pictures are read back as the page shows them at the run's depth.
 */
function compareOutput({ keyed = false } = {}) {
  return page.evaluate((keyedRun) => {
    const read = (id) => {
      const c = document.getElementById(id);
      return c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    };
    const out = read('output'), from = read('from-view'), to = read('to-view');
    const hex = document.getElementById('key').value;
    const key = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    let wrong = 0, keyedPixels = 0, firstWrong = -1;
    for (let i = 0; i < out.length; i += 4) {
      const isKey = keyedRun && to[i] === key[0] && to[i + 1] === key[1] && to[i + 2] === key[2];
      const want = isKey ? from : to;
      if (isKey) keyedPixels++;
      if (out[i] !== want[i] || out[i + 1] !== want[i + 1] || out[i + 2] !== want[i + 2]) {
        wrong++;
        if (firstWrong < 0) firstWrong = i / 4;
      }
    }
    return { wrong, keyedPixels, pixels: out.length / 4, firstWrong };
  }, keyed);
}

/** Pixels of the output that differ from a source view. */
const differsFrom = (id) => page.evaluate((other) => {
  const read = (i) => document.getElementById(i).getContext('2d').getImageData(0, 0, 480, 320).data;
  const out = read('output'), src = read(other);
  let n = 0;
  for (let i = 0; i < out.length; i += 4) if (out[i] !== src[i] || out[i + 1] !== src[i + 1] || out[i + 2] !== src[i + 2]) n++;
  return n;
}, id);

// --- tests -----------------------------------------------------------------

test('the page loads the module without a console error and lists its effects', async () => {
  const names = await page.$$eval('#effect option', (os) => os.map((o) => o.textContent.replace(/^\d+ /, '')));
  assert.deepEqual(names, NAMES);
  // Every wipe pattern, both dissolves and MaskFade over each built-in mask.
  const types = await page.$$eval('#grid figure', (fs) => fs.map((f) => Number(f.dataset.type)));
  assert.deepEqual(types, [0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 4, 4, 4, 4, 4]);
  // Let the views play a few frames: the grid's thumbnails advance on the
  // main view's animation frames, so a few of its calls mean theirs too
  // (a count, not a time, so that a loaded machine waits longer).
  await page.waitForFunction(() => {
    const { calls, state } = document.getElementById('status').dataset;
    return Number(calls) >= 5 || state === 'ended';
  });
  assert.deepEqual(consoleErrors, []);
});

describe('every wipe and dissolve run to its end leaves the incoming picture', () => {
  const cases = [
    { effect: 0, pattern: 0, block: 0, depth: 32 },
    { effect: 0, pattern: 1, block: 5, depth: 24 },
    { effect: 0, pattern: 2, block: 0, depth: 16 },
    { effect: 0, pattern: 3, block: 7, depth: 32 },
    { effect: 1, pattern: 0, block: 3, depth: 16 },
    { effect: 1, pattern: 1, block: 0, depth: 32 },
    { effect: 1, pattern: 2, block: 9, depth: 24 },
    { effect: 1, pattern: 3, block: 0, depth: 24 },
    { effect: 2, depth: 24 },
    { effect: 3, block: 0, stride: 0, depth: 32 },
    { effect: 3, block: 12, stride: 7, depth: 16 },
  ];
  for (const c of cases) {
    const name = `${NAMES[c.effect]}${c.pattern !== undefined ? ` pattern ${c.pattern}` : ''} block ${c.block ?? '-'} at ${c.depth} bits`;
    test(name, async () => {
      await runToEnd(c.effect === 2 ? c : { duration: 0, ...c }); // PercentDot has no duration
      const { wrong, pixels } = await compareOutput();
      assert.equal(wrong, 0, `${wrong} of ${pixels} pixels differ from the incoming picture`);
    });
  }
});

describe('a MaskFade run ends on the overlay except where keyed', () => {
  // The key comes from a click on a magenta box of the built-in overlay, or is
  // typed as a colour the overlay does not hold.
  const cases = [
    { depth: 32, mask: 'radial', spread: 256, pick: true },
    { depth: 24, mask: 'noise', spread: 1, pick: true },
    { depth: 16, mask: 'clock', spread: 600, pick: true },
    { depth: 32, mask: 'diamond', spread: 40, key: '#123456' },
  ];
  for (const { pick, key, ...c } of cases) {
    test(`${c.mask} mask, spread ${c.spread}, at ${c.depth} bits, key ${pick ? 'picked' : key}`, async () => {
      await configure({ effect: 4, duration: 0, ...c });
      if (pick) {
        const box = await page.$eval('#to-view', (el) => el.getBoundingClientRect().toJSON());
        await page.click('#to-view', { position: { x: box.width * 0.23, y: box.height * 0.27 } });
        assert.equal(await page.inputValue('#key'), '#ff00ff');
      } else {
        await page.fill('#key', key);
      }
      await runToEnd({});
      const { wrong, keyedPixels, pixels } = await compareOutput({ keyed: true });
      assert.equal(wrong, 0, `${wrong} of ${pixels} pixels are neither the overlay nor, where keyed, the background`);
      if (pick) assert.ok(keyedPixels > 1000, `only ${keyedPixels} keyed pixels`);
      else assert.equal(keyedPixels, 0);
    });
  }
});

test('changing a parameter restarts the run with it', async () => {
  await page.setChecked('#loop', false);
  await configure({ speed: 1, effect: 0, pattern: 0, depth: 32, block: 16, duration: 600 });
  await page.waitForFunction(() => Number(document.getElementById('rec-position').textContent) > 1);
  const before = Number((await status()).run);
  await page.click('#play'); // pause, so that every restart can be seen at step 0

  // Each row: controls changed mid-run, then what the refilled record holds.
  const changes = [
    [{ block: 8 }, { blockSize: '8', totalSteps: '8', duration: '600' }],
    [{ depth: 16 }, { bitsPerPixel: '16', blockSize: '8' }],
    [{ pattern: 2 }, { totalSteps: String(8 + Math.floor(480 / 8) + 1), stride: '8' }],
    // RandomDot: the asked prime is the stride; tile columns and rows replace duration and option.
    [{ effect: 3, block: 3, stride: 5 }, { stride: '5', totalSteps: '9', duration: '160', option: '107' }],
    [{ effect: 4, spread: 600 }, { option: '600', totalSteps: '856', flags: '9' }],
  ];
  let run = before;
  for (const [settings, record] of changes) {
    await configure(settings);
    const now = await status();
    assert.ok(Number(now.run) > run, `no restart after ${JSON.stringify(settings)}`);
    run = Number(now.run);
    for (const [name, value] of Object.entries(record)) assert.equal(await field(name), value, `${name} after ${JSON.stringify(settings)}`);
    assert.equal(await field('position'), '0', 'the run did not start again from step 0');
  }

  // A stride that the library would refuse is refused here, and the run goes on.
  await configure({ effect: 3, block: 9 });
  run = Number((await status()).run);
  await configure({ stride: 3 });
  assert.equal(Number((await status()).run), run);
  assert.match(await page.textContent('#note'), /refused: .*3 divides the block size 9/);
  await configure({ stride: 0 });
  await page.click('#play');
});

test('a run started paused shows the outgoing picture, and a step is one call of one time unit', async () => {
  await configure({ effect: 0, pattern: 0, block: 0, duration: 0, depth: 32 });
  await page.click('#step'); // pauses
  await page.click('#restart');
  assert.equal(await differsFrom('from-view'), 0);
  for (let i = 1; i <= 3; i++) {
    await page.click('#step');
    assert.equal((await status()).calls, String(i));
    assert.equal(await field('elapsed'), '1');
  }
  // The clock in 32-bit floats: position + rate * 1, three times.
  const rate = Math.fround(16 / 45);
  const position = Math.fround(Math.fround(rate + rate) + rate);
  assert.equal(await field('position'), String(Number(position.toPrecision(8))));
  await page.click('#play');
});

test('the scrub bar shows the frame at its time, by keys and by pointer, and play goes on from there', async () => {
  await page.setChecked('#loop', false);
  const params = { effect: 'LRScroll', pattern: 'cascade', depth: 32, ease: 'out' };
  await configure({ effect: 0, pattern: 2, block: 0, duration: 0, depth: 32, ease: 'out' });
  if ((await page.textContent('#play')) === 'Pause') await page.click('#play');
  await page.click('#restart');
  const calls = Number(await page.getAttribute('#scrub', 'max'));
  assert.ok(calls > 20, `the plan has ${calls} calls`);
  const shows = async (i) => {
    assert.equal(await page.inputValue('#scrub'), String(i));
    assert.match(await page.textContent('#scrub-value'), new RegExp(`^frame ${i} of ${calls} `));
    const wrong = await page.evaluate(async ([p, n]) => (await import('/web/gallery/test/harness.js'))
      .canvasAgainstForward('output', p, n), [params, i]);
    assert.equal(wrong, 0, `at frame ${i} the output differs from the forward frame in ${wrong} pixels`);
  };

  await page.focus('#scrub');
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
  await shows(5);
  await page.keyboard.press('End');
  await shows(calls);
  assert.equal((await compareOutput()).wrong, 0);
  await page.keyboard.press('Home');
  await shows(0);
  assert.equal(await differsFrom('from-view'), 0);

  // A click half-way along the bar, then one step: play goes on from there.
  const box = await page.$eval('#scrub', (el) => el.getBoundingClientRect().toJSON());
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const middle = Number(await page.inputValue('#scrub'));
  assert.ok(middle > calls / 4 && middle < (3 * calls) / 4, `a click in the middle went to ${middle} of ${calls}`);
  await shows(middle);
  await page.click('#step');
  assert.equal((await status()).calls, String(middle + 1));
  await shows(middle + 1);
  await page.click('#play');
  await page.waitForSelector('#status[data-state="ended"]', { timeout: 20000 });
  await shows(calls);
  await configure({ ease: 'linear' });
});

test('the user\'s own pictures, by file input and by drag and drop, are the ones played', async () => {
  // Two flat pictures made in the page, handed over as PNG files.
  const png = async (colour) => page.evaluate(async (fill) => {
    const c = new OffscreenCanvas(64, 48);
    const g = c.getContext('2d');
    g.fillStyle = fill;
    g.fillRect(0, 0, 64, 48);
    const bytes = new Uint8Array(await (await c.convertToBlob({ type: 'image/png' })).arrayBuffer());
    return Array.from(bytes);
  }, colour);
  const red = Buffer.from(await png('#ff0000'));
  const green = Buffer.from(await png('#00ff00'));
  const blue = Buffer.from(await png('#0000ff'));

  await page.setInputFiles('#from-file', { name: 'red.png', mimeType: 'image/png', buffer: red });
  await page.setInputFiles('#to-file', { name: 'green.png', mimeType: 'image/png', buffer: green });
  // The files are decoded asynchronously; go on once both views show them.
  await page.waitForFunction(() => {
    const at = (id) => document.getElementById(id).getContext('2d').getImageData(5, 5, 1, 1).data;
    return at('from-view')[0] === 255 && at('to-view')[1] === 255;
  });
  await runToEnd({ effect: 1, pattern: 3, depth: 32, block: 0, duration: 0 });
  assert.equal((await compareOutput()).wrong, 0);
  const corner = await page.$eval('#output', (c) => Array.from(c.getContext('2d').getImageData(5, 5, 1, 1).data));
  assert.deepEqual(corner, [0, 255, 0, 255]);

  // Dropped onto the incoming picture: only that one is replaced.
  await page.evaluate((bytes) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(bytes)], 'blue.png', { type: 'image/png' }));
    document.getElementById('to-view').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, Array.from(blue));
  await page.waitForFunction(() => {
    const d = document.getElementById('to-view').getContext('2d').getImageData(5, 5, 1, 1).data;
    return d[2] === 255 && d[1] === 0;
  });
  await runToEnd({});
  const pixel = async (id) => page.$eval(`#${id}`, (c) => Array.from(c.getContext('2d').getImageData(300, 200, 1, 1).data));
  assert.deepEqual(await pixel('output'), [0, 0, 255, 255]);
  assert.deepEqual(await pixel('from-view'), [255, 0, 0, 255]);
  await page.click('#builtin');
});

test('opened as a file, the page says how to serve it instead of showing dark canvases', async () => {
  const local = await browser.newPage();
  try {
    await local.goto(pathToFileURL(join(REPO_ROOT, 'web/gallery/index.html')).href);
    const hint = local.locator('#serve-hint');
    await hint.waitFor({ state: 'visible', timeout: 5000 });
    assert.match(await hint.textContent(), /\.\/scripts\/serve-web\.sh/);
    assert.equal(await local.locator('#output').isVisible(), false);
    assert.equal(await page.locator('#serve-hint').isVisible(), false, 'the served page shows the hint too');
  } finally {
    await local.close();
  }
});

test('on a phone-sized screen nothing runs off the side, and a module that fails to load is said so', async () => {
  const narrow = await browser.newPage({ viewport: { width: 400, height: 800 } });
  try {
    await narrow.goto(page.url());
    await narrow.waitForSelector('body[data-ready="1"]', { timeout: 20000 });
    const width = await narrow.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 400, `the page is ${width} pixels wide in a 400-pixel window`);
    const url = new URL(page.url());
    url.searchParams.set('wasm', '/no-such-module.wasm');
    await narrow.goto(url.href);
    await narrow.waitForSelector('#status[data-state="failed"]', { timeout: 5000 });
    assert.doesNotMatch(await narrow.textContent('#status'), /Loading/);
  } finally {
    await narrow.close();
  }
});

test('a screenshot of every effect mid-transition', async () => {
  await page.setChecked('#loop', false);
  const shots = [
    { effect: 0, pattern: 2, block: 0 },
    { effect: 1, pattern: 0, block: 0 },
    { effect: 2 },
    { effect: 3, block: 16, stride: 0 },
    { effect: 4, mask: 'clock', spread: 256, key: '#ff00ff' },
  ];
  for (const s of shots) {
    await configure(s.effect === 2 ? { depth: 32, ...s } : { depth: 32, duration: 0, ...s });
    if ((await page.textContent('#play')) === 'Pause') await page.click('#play');
    await page.click('#restart');
    const total = Number(await field('totalSteps'));
    // Step one call at a time until half of the steps are due.
    while (Number(await field('position')) < total / 2) await page.click('#step');
    assert.ok(await differsFrom('from-view') > 0, `${NAMES[s.effect]} drew nothing by mid-run`);
    assert.ok(await differsFrom('to-view') > 0, `${NAMES[s.effect]} was complete at mid-run`);
    await page.locator('#output').screenshot({ path: join(ARTIFACTS, `${s.effect}-${NAMES[s.effect]}.png`) });
  }
  await page.click('#play');
  await page.screenshot({ path: join(ARTIFACTS, 'gallery.png'), fullPage: true });
  assert.deepEqual(consoleErrors, []);
});
