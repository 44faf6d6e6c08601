"""What iterating a transition from Python costs, against the C++ host's own loop.

    PYTHONPATH=build/native/python /usr/bin/python3 python/bench/iterate.py [--size 1920x1080] [--repeat 5]

For every effect and depth it times, in one run and interleaved, the C++
host's loop over the transition's frames, each turned into R, G, B in one
reused buffer (what qel-render does before encoding), and `for f in t`, which
hands out each frame as a new numpy array. The figure is their ratio, the
best of the repeats of each. Then frame_at from threads against one thread,
which shows the GIL released while rendering.
"""

import argparse
import os
import time
from concurrent.futures import ThreadPoolExecutor

import qel

EFFECTS = [("LRScroll", {"pattern": "cascade"}), ("TBScroll", {}), ("PercentDot", {}),
           ("RandomDot", {"stride": 7}), ("MaskFade", {"mask": "radial"})]


def best(function, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def iterate(t):
    for _ in t:
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    w, h = (int(v) for v in args.size.split("x"))
    frm, to = qel.builtin_picture("from", w, h), qel.builtin_picture("to", w, h)

    print(f"{w}x{h}, best of {args.repeat}; ms per frame")
    print(f"{'effect':<11} {'depth':>5} {'frames':>6} {'C++ loop':>9} {'Python':>8} {'ratio':>6}")
    for name, settings in EFFECTS:
        for depth in (16, 24, 32):
            t = qel.Transition(name, frm, to, depth=depth, **settings)
            native, python = [], []
            for _ in range(args.repeat):  # interleaved: both see the same machine
                native.append(t._core.native_loop_seconds())
                python.append(best(lambda: iterate(t), 1))
            n = len(t)
            print(f"{name:<11} {depth:>5} {n:>6} {min(native) / n * 1e3:>9.2f} {min(python) / n * 1e3:>8.2f} "
                  f"{min(python) / min(native):>6.2f}")

    threads = min(4, os.cpu_count() or 1)
    posters = [qel.Transition(name, frm, to, **settings) for name, settings in EFFECTS[:threads]]
    times = [i / 16 for i in range(1, 17)]

    def render(t):
        for x in times:
            t.frame_at(x)

    one = best(lambda: [render(t) for t in posters], args.repeat)
    with ThreadPoolExecutor(threads) as pool:
        many = best(lambda: list(pool.map(render, posters)), args.repeat)
    print(f"frame_at, {len(times)} frames of each of {threads} transitions: one thread {one:.2f} s, "
          f"{threads} threads {many:.2f} s ({one / many:.1f} x)")


if __name__ == "__main__":
    main()
