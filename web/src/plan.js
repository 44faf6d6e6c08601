// plan.js - the calls a transition takes, and the frame at any time t.
//
// This is the host rule of tools/host (the C++ Transition), written again for
// the page; both must give the same plan and the same frames.
//
// The plan: the transition's time, totalSteps / rate, cut into calls of
// `perCall` time units, each call's `elapsed` shaped by the easing curve. The
// plan then replays the library's progress clock over those values, in its
// own 32-bit float arithmetic, and keeps exactly the calls that run before
// the library returns 0: an eased plan reaches the end before its nominal
// last call (its shorter late calls add up past the time the steps need), and
// a plan whose float sums fall just short of the end gets its last call
// topped up. So call N is always the one that ends the transition.
//
// The frame at t: with N calls, t = i / N is the frame after call i (t = 0 is
// FROM), a t between two calls lies in proportion, and every t past the end is
// the last frame. The whole step that frame i shows is k_i, the forward chain's
// whole step after call i; it is taken from the replayed chain, not from the
// summed `elapsed`, since one rounding of the sum can land on the other side
// of a step boundary than the chain's many roundings do.

const f32 = Math.fround;

export const EASES = ['linear', 'in', 'out', 'in-out'];

/** The easing curve: 0..1 onto 0..1, rising, both ends kept. */
export function easeCurve(ease, t) {
  t = Math.min(1, Math.max(0, t));
  switch (ease) {
    case 'in': return t * t;
    case 'out': return 1 - (1 - t) * (1 - t);
    case 'in-out': return t * t * (3 - 2 * t);
    default: return t;
  }
}

/** `frames` values of `elapsed` (doubles) that add up to frames * perFrame;
 * call i gets the time between easeCurve((i - 1) / frames) and easeCurve(i / frames). */
export function easedElapsed(ease, frames, perFrame) {
  const out = [];
  const total = frames * perFrame;
  let before = 0;
  for (let i = 1; i <= frames; i++) {
    const now = i === frames ? total : total * easeCurve(ease, i / frames);
    out.push(Math.max(0, now - before));
    before = Math.max(before, now);
  }
  return out;
}

/**
 * One Effect call's progress clock as the library runs it: P' = position +
 * rate * elapsed in double, rounded once to float, held at totalSteps.
 * Returns the new position (what the record holds after the call), the whole
 * step reached and the library's result.
 */
export function clockCall(position, rate, elapsed, totalSteps) {
  let next = f32(position + rate * elapsed);
  if (next > totalSteps) next = totalSteps;
  const k0 = Math.trunc(position), k1 = Math.trunc(next);
  if (k1 === k0 || next < totalSteps) return { position: next, step: k1, result: 1 };
  return { position, step: k1, result: 0 };
}

/** Plans above this many calls get longer calls instead, so that the slider and
 * the replay stay small; the transition keeps its time. */
export const MAX_CALLS = 20000;

/**
 * The plan of a transition that InitEffect left with `totalSteps` and `rate`.
 * Returns { elapsed: float32 per call (N of them), positions: the chain's
 * position after call i (N + 1 of them, positions[N] = totalSteps), steps: its
 * whole step k_i, calls: N, perCall } or { error }.
 */
export function planCalls(totalSteps, rate, perCall = 1, ease = 'linear') {
  if (!(totalSteps > 0) || !(rate > 0) || !Number.isFinite(rate)) {
    return { error: `the transition cannot end (${totalSteps} steps at ${rate} per time unit)` };
  }
  const time = totalSteps / rate;
  perCall = Math.max(perCall, time / MAX_CALLS);
  // The small allowance keeps a quotient that float rounding puts just above a
  // whole number from costing a call.
  const frames = Math.max(1, Math.ceil(time / perCall - 1e-4));
  // Linear time keeps `perCall` per call. An eased curve is laid over the
  // transition's own time: laid over frames * perCall, which is up to a call
  // longer, its slow end would fall after the transition has already ended.
  const shaped = easedElapsed(ease, frames, ease === 'linear' ? perCall : time / frames).map(f32);
  const elapsed = [], positions = [0], steps = [0];
  let position = 0;
  for (let i = 0; i < frames; i++) {
    let e = shaped[i];
    if (i === frames - 1) {
      // The last call must reach totalSteps whatever the float sums of the
      // earlier calls came to; the clock holds any excess at the end.
      const rest = (totalSteps - position) / rate;
      e = Math.max(e, f32(rest * 1.0001 + 1e-6));
    }
    const call = clockCall(position, rate, e, totalSteps);
    elapsed.push(e);
    if (call.result === 0) {
      positions.push(totalSteps);
      steps.push(totalSteps);
      break;
    }
    position = call.position;
    positions.push(position);
    steps.push(call.step);
  }
  return { elapsed, positions, steps, calls: elapsed.length, perCall };
}

/**
 * Where the frame at t stands: `call` i = floor(t * N) (the forward call it
 * builds on), `step` K the whole step it shows and `position` a position in
 * [K, K + 1) that t stands for (in proportion between calls i and i + 1),
 * or totalSteps when the frame is the last one.
 */
export function placeOf(plan, t, totalSteps) {
  const n = plan.calls;
  if (!(t > 0) || n === 0) return { call: 0, step: 0, position: 0 };
  let x = Math.min(t, 1) * n;
  // t = i / N, multiplied back, can come out an ulp from i.
  if (Math.abs(x - Math.round(x)) < 1e-9 * n) x = Math.round(x);
  if (x >= n) return { call: n, step: totalSteps, position: totalSteps };
  const i = Math.floor(x), part = x - i;
  const before = plan.positions[i], after = plan.positions[i + 1];
  let step, position;
  if (part === 0) {
    step = plan.steps[i];
    position = before;
  } else {
    // Between two calls, in proportion, but never outside their steps.
    position = before + part * (after - before);
    step = Math.min(plan.steps[i + 1], Math.max(plan.steps[i], Math.trunc(position)));
  }
  if (step >= totalSteps) return { call: i, step: totalSteps, position: totalSteps };
  if (!(position >= step && position < step + 1)) position = step + 0.5;
  return { call: i, step, position };
}

/** Where one call from position 0 with this `elapsed` lands (P', held at the end). */
export const landing = (rate, elapsed, totalSteps) => Math.min(f32(rate * elapsed), totalSteps);

const bits = new DataView(new ArrayBuffer(4));

/** The next float32 after `x` (positive, finite) towards `up` or towards 0. */
function nextFloat(x, up) {
  bits.setFloat32(0, x);
  bits.setUint32(0, bits.getUint32(0) + (up ? 1 : -1));
  return bits.getFloat32(0);
}

/**
 * The `elapsed` of one call from position 0 whose P' lands in [step, step + 1),
 * as near `position` as float allows; for a step of totalSteps, one that
 * reaches the end (the clock holds it there).
 */
export function elapsedToReach(step, rate, totalSteps, position = step + 0.5) {
  if (step >= totalSteps) return f32((2 * totalSteps) / rate + 1);
  let e = f32(position / rate);
  // One float division can put P' an ulp outside the step; walk it back in.
  for (let tries = 0; tries < 64; tries++) {
    const k = Math.trunc(landing(rate, e, totalSteps));
    if (k === step) break;
    e = nextFloat(e, k < step);
  }
  return e;
}
