// arguments.js - the package's argument rules: every number and array a
// caller passes is checked here, before the module sees it. The module's
// functions take 32-bit integers, so a number it is handed unchecked would
// change on the way: 1e12 wraps to a negative block size, NaN and Infinity
// become 0 (the effect's default), 2.5 becomes 2. And the module reads as
// many bytes as the sizes say, whatever the array holds. Each rule throws a
// RangeError (a TypeError for a value of the wrong kind) that names the
// argument, what it takes and what it got.

const shown = (value) => (typeof value === 'string' ? `'${value}'` : String(value));

/** A whole number lowest ... highest. */
export function wholeNumber(name, value, [lowest, highest]) {
  if (typeof value !== 'number') throw new TypeError(`${name} must be a whole number ${lowest} ... ${highest}, got ${shown(value)}`);
  if (!Number.isInteger(value) || value < lowest || value > highest)
    throw new RangeError(`${name} must be a whole number ${lowest} ... ${highest}, got ${shown(value)}`);
  return value;
}

/** A picture's width and height, 1 ... largest each: its pixel count. */
export function pictureSize(width, height, largest) {
  wholeNumber('width', width, [1, largest]);
  wholeNumber('height', height, [1, largest]);
  return width * height;
}

/** A frame layout: 16, 24 or 32 bits. */
export function frameDepth(depth) {
  if (depth !== 16 && depth !== 24 && depth !== 32) throw new RangeError(`depth must be 16, 24 or 32, got ${shown(depth)}`);
  return depth;
}

/** A time: a number 0 ... 1, both ends included. */
export function position(t) {
  if (typeof t !== 'number') throw new TypeError(`t must be a number 0 ... 1, got ${shown(t)}`);
  if (!(t >= 0 && t <= 1)) throw new RangeError(`t must be 0 ... 1, got ${t}`);
  return t;
}

/** A number above 0 and finite (time units per frame). */
export function positiveNumber(name, value) {
  if (typeof value !== 'number') throw new TypeError(`${name} must be a number above 0, got ${shown(value)}`);
  if (!(value > 0) || !Number.isFinite(value)) throw new RangeError(`${name} must be a finite number above 0, got ${value}`);
  return value;
}

/** A typed array of at least `count` elements: `what` says what it holds. */
export function enoughBytes(name, array, count, what) {
  if (!ArrayBuffer.isView(array)) throw new TypeError(`${name} must be ${what}, got ${array === null ? 'null' : typeof array}`);
  if (array.length < count) throw new RangeError(`${name} must be ${what}: ${count} bytes, got ${array.length}`);
  return array;
}
