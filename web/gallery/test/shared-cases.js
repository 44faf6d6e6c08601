// shared-cases.js - the frame-at cases that every host of the project gives
// alike (tools/tests/frame_at_cases.json, written and checked by the C++
// tests), run on the npm package. Plain ES module for Node and the browser:
// it takes the package's load() and the parsed file, and returns what
// differs, as lines (none when the package agrees).

/** FNV-1a, 32 bits, as 8 hex digits: over grey bytes, or the R, G, B bytes of RGBA. */
function fnv1a(bytes, rgba = false) {
  let h = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) if (!rgba || (i & 3) !== 3) h = Math.imul(h ^ bytes[i], 0x01000193);
  return (h >>> 0).toString(16).padStart(8, '0');
}

/** The cases' pictures, from the integer formulas the file states. */
function casePictures(width, height, keyHoles) {
  const from = new Uint8ClampedArray(width * height * 4), to = new Uint8ClampedArray(width * height * 4);
  const mask = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = y * width + x, p = 4 * i;
      from.set([(5 * x + 3 * y) % 256, (2 * x + 7 * y + 40) % 256, (x * x + y) % 256, 255], p);
      const hole = keyHoles && (Math.floor(x / 8) + Math.floor(y / 8)) % 3 === 0;
      to.set(hole ? [255, 0, 255, 255] : [(255 - 4 * x + 1024) % 256, (x * y) % 256, (3 * x + 11 * y + 90) % 256, 255], p);
      mask[i] = (37 * x + 91 * y + ((x * y) % 64)) % 256;
    }
  }
  return { from, to, mask };
}

export async function sharedCases(load, file) {
  const wrong = [];
  const { width, height } = file.pictures;
  const plain = casePictures(width, height, false), holes = casePictures(width, height, true);
  const digests = { from: fnv1a(plain.from, true), to: fnv1a(plain.to, true), keyed_to: fnv1a(holes.to, true),
    mask: fnv1a(plain.mask) };
  for (const [name, digest] of Object.entries(digests)) {
    const want = file.pictures[`${name}_digest`];
    if (digest !== want) wrong.push(`picture ${name}: ${digest}, file ${want}`);
  }
  for (const c of file.cases) {
    const s = c.settings;
    const fade = c.effect === 'MaskFade';
    const pics = casePictures(c.width, c.height, fade && s.key_holes);
    // An instance per case, as each C++ case has a library to itself.
    const qel = await load();
    const what = `${c.effect} ${JSON.stringify(s)}`;
    let t;
    try {
      t = qel.transition({ effect: c.effect, from: pics.from, to: pics.to, width: c.width, height: c.height,
        ...(fade ? { mask: pics.mask, spread: s.spread, key: parseInt(s.key, 16) } : { option: s.option }),
        blockSize: s.block_size ?? 0, duration: s.duration, depth: c.depth, ease: s.ease, elapsed: s.elapsed });
    } catch (err) {
      wrong.push(`${what}: ${err.message}`);
      continue;
    }
    if (t.calls !== c.calls) wrong.push(`${what}: ${t.calls} calls planned, file ${c.calls}`);
    for (const f of c.frames) {
      const got = fnv1a(t.frameAt(f.t), true);
      if (got !== f.rgb) wrong.push(`${what} at t = ${f.t}: ${got}, file ${f.rgb}`);
    }
    t.dispose();
  }
  return wrong;
}
