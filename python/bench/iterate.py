"""What a frame costs from Python, against the library's own work for it.

    VENV/bin/python python/bench/iterate.py [--size 1920x1080] [--repeat 5] [--json FILE]

scripts/bench-python.sh runs it on the package as pip installs it (the
figures of docs/bench.md); PYTHONPATH=build/native/python /usr/bin/python3
runs it on the CMake build's.

For every effect and depth it times, in one run and interleaved, two host
paths against their floors, the library's work for the frame plus one
memcpy of the R, G, B frame Python hands out:
  iteration   `for f in t` (each frame a new numpy array) and over
              t.frames(out=...) (the caller's), against the C++ host's loop
              over the same frames with a memcpy of an R, G, B frame in place
              of the conversion; the C++ loop with the conversion is shown
              beside it. Each iteration first prepares a transition of its
              own (FROM and TO into the frame layout, whose fresh pages
              fault in): that setup is timed apart, as the C++ loop's is
              left out
  frame_at    t.frame_at(0.5) (a new array) and with out= (the caller's),
              against the host library's frame_at into one kept frame plus a
              memcpy of an R, G, B frame
Each figure is the median of the repeats, per frame; the target is a ratio
of at most 1.5. With --json FILE the rows go to FILE as "host path" entries,
each with its target and whether it is met. Then frame_at from threads
against one thread, which shows the GIL released while rendering.
"""

import argparse
import json
import os
import statistics
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import qel

EFFECTS = [("LRScroll", {}), ("TBScroll", {}), ("PercentDot", {}), ("RandomDot", {}), ("MaskFade", {"mask": "radial"})]
TARGET = 1.5
FRAME_AT_TIMES = 8  # frame_at calls per repeat


def seconds(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def drain(frames):
    for _ in frames:
        pass


def frames_at(t, out):
    for _ in range(FRAME_AT_TIMES):  # each frame dropped before the next, as a viewer does
        t.frame_at(0.5, out=out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--json", help="write the host-path rows to this file")
    args = parser.parse_args()
    w, h = (int(v) for v in args.size.split("x"))
    frm, to = qel.builtin_picture("from", w, h), qel.builtin_picture("to", w, h)
    out = np.empty((h, w, 3), np.uint8)

    print(f"{w}x{h}, median of {args.repeat}; ms per frame; floor: the library's work + one memcpy of the RGB frame")
    print(f"{'effect':<11} {'depth':>5} {'setup':>6} {'C++ loop':>9} {'floor':>7} {'Python':>8} {'out=':>7} "
          f"{'ratio':>6} {'out=':>6}   {'frame_at':>8} {'out=':>7} {'floor':>7} {'ratio':>6} {'out=':>6}")
    rows = []
    for name, settings in EFFECTS:
        for depth in (16, 24, 32):
            t = qel.Transition(name, frm, to, depth=depth, **settings)
            n = len(t)
            setup, loop, floor, python, python_out, at, at_out, at_floor = [], [], [], [], [], [], [], []
            for _ in range(args.repeat):  # interleaved: all see the same machine
                loop.append(t._core.native_loop_seconds(True) / n)
                floor.append(t._core.native_loop_seconds(False) / n)
                frames = []
                setup.append(seconds(lambda: frames.append(iter(t))) * n)  # shown per transition, not per frame
                python.append(seconds(lambda: drain(frames[0])) / n)
                frames = [t.frames(out=out)]
                python_out.append(seconds(lambda: drain(frames[0])) / n)
                at.append(seconds(lambda: frames_at(t, None)) / FRAME_AT_TIMES)
                at_out.append(seconds(lambda: frames_at(t, out)) / FRAME_AT_TIMES)
                at_floor.append(t._core.native_frame_at_seconds(0.5, FRAME_AT_TIMES) / FRAME_AT_TIMES)
            m = {k: statistics.median(v) * 1e3 for k, v in
                 dict(setup=setup, loop=loop, floor=floor, python=python, python_out=python_out, at=at, at_out=at_out,
                      at_floor=at_floor).items()}
            print(f"{name:<11} {depth:>5} {m['setup'] / n:>6.2f} {m['loop']:>9.3f} {m['floor']:>7.3f} "
                  f"{m['python']:>8.3f} {m['python_out']:>7.3f} {m['python'] / m['floor']:>6.2f} "
                  f"{m['python_out'] / m['floor']:>6.2f}   {m['at']:>8.3f} {m['at_out']:>7.3f} {m['at_floor']:>7.3f} "
                  f"{m['at'] / m['at_floor']:>6.2f} {m['at_out'] / m['at_floor']:>6.2f}")
            for front_end, ms, floor_ms in [("Python iteration", m["python"], m["floor"]),
                                            ("Python iteration out=", m["python_out"], m["floor"]),
                                            ("Python frame_at", m["at"], m["at_floor"]),
                                            ("Python frame_at out=", m["at_out"], m["at_floor"])]:
                ratio = ms / floor_ms
                rows.append({"front end": front_end, "width": w, "height": h, "bpp": depth, "effect": name,
                             "ms": round(ms, 4), "floor_ms": round(floor_ms, 4), "ratio": round(ratio, 4),
                             "target": TARGET, "met": ratio <= TARGET})
    missed = [r for r in rows if not r["met"]]
    print(f"targets (ratio <= {TARGET}): {len(rows) - len(missed)} of {len(rows)} met"
          + "".join(f"\n  MISSED {r['front end']} {r['effect']} {r['bpp']}: {r['ratio']:.2f}" for r in missed))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"host path": rows}, f, indent=1)

    threads = min(4, os.cpu_count() or 1)
    posters = [qel.Transition(name, frm, to, **settings) for name, settings in EFFECTS[:threads]]
    times = [i / 16 for i in range(1, 17)]

    def render(t):
        for x in times:
            t.frame_at(x)

    one = min(seconds(lambda: [render(t) for t in posters]) for _ in range(args.repeat))
    with ThreadPoolExecutor(threads) as pool:
        many = min(seconds(lambda: list(pool.map(render, posters))) for _ in range(args.repeat))
    print(f"frame_at, {len(times)} frames of each of {threads} transitions: one thread {one:.2f} s, "
          f"{threads} threads {many:.2f} s ({one / many:.1f} x)")


if __name__ == "__main__":
    main()
