"""The installed package's frame_at against the CMake build's, side by side.

    python/bench/installed_vs_build.py --installed VENV/bin/python [--build build/native/python]
                                       [--size 1920x1080] [--rounds 12] [--times 8] [--json FILE]

Three worker processes, each holding the same transitions of the built-in
pictures: one importing qel as it is installed (the interpreter given, no
PYTHONPATH) and two importing the CMake build's package (/usr/bin/python3
with PYTHONPATH set to --build). The driver asks them in turn, the order
turning every round, for `--times` calls of t.frame_at(0.5) per effect and
depth, so all see the same machine. Each figure is the median of the rounds,
in ms a frame; the ratio is installed / build, 1 when the two packages are
built alike, and the noise beside it is the second build worker over the
first: the same code, so what it differs from 1 is the machine's doing.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

EFFECTS = [("LRScroll", {}), ("TBScroll", {}), ("PercentDot", {}), ("RandomDot", {}), ("MaskFade", {"mask": "radial"})]
DEPTHS = (16, 24, 32)


def worker(size):
    """Answers "EFFECT DEPTH TIMES" lines with the seconds of TIMES frame_at calls."""
    import qel

    w, h = (int(v) for v in size.split("x"))
    frm, to = qel.builtin_picture("from", w, h), qel.builtin_picture("to", w, h)
    transitions = {(name, depth): qel.Transition(name, frm, to, depth=depth, **settings)
                   for name, settings in EFFECTS for depth in DEPTHS}
    print(qel.__file__, flush=True)
    for line in sys.stdin:
        name, depth, times = line.split()
        t = transitions[(name, int(depth))]
        start = time.perf_counter()
        for _ in range(int(times)):
            t.frame_at(0.5)
        print(time.perf_counter() - start, flush=True)


class Worker:
    def __init__(self, python, pythonpath, size):
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        if pythonpath:
            env["PYTHONPATH"] = pythonpath
        # From outside the sources, so that python/qel (no extension) is not the one imported.
        self.process = subprocess.Popen([python, os.path.abspath(__file__), "--worker", "--size", size],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env,
                                        cwd="/")
        self.package = self._line()

    def _line(self):
        line = self.process.stdout.readline()
        if not line:
            raise SystemExit(f"installed_vs_build: a worker ended ({self.process.args[0]})")
        return line.strip()

    def seconds(self, name, depth, times):
        self.process.stdin.write(f"{name} {depth} {times}\n")
        self.process.stdin.flush()
        return float(self._line())

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--installed", help="the interpreter of the installed package (a venv's bin/python)")
    parser.add_argument("--build", default="build/native/python", help="the CMake build's python folder")
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--rounds", type=int, default=12)
    parser.add_argument("--times", type=int, default=8, help="frame_at calls per round")
    parser.add_argument("--json", help="write the rows to this file")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        return worker(args.size)
    if not args.installed:
        parser.error("--installed is required")

    # Absolute, as the workers run from /; not resolved, as a venv's python is known by its link.
    installed = Worker(os.path.abspath(args.installed) if os.sep in args.installed else args.installed, None,
                       args.size)
    build = Worker("/usr/bin/python3", os.path.abspath(args.build), args.size)
    again = Worker("/usr/bin/python3", os.path.abspath(args.build), args.size)
    if installed.package == build.package:
        raise SystemExit(f"installed_vs_build: both import {installed.package}")
    print(f"installed: {installed.package}\nbuild:     {build.package}")
    print(f"{args.size}, t.frame_at(0.5), median of {args.rounds} rounds of {args.times} calls, interleaved; ms a frame")
    print(f"{'effect':<11} {'depth':>5} {'installed':>10} {'build':>8} {'ratio':>6} {'noise':>6}")
    workers = [installed, build, again]
    rows = []
    for name, _ in EFFECTS:
        for depth in DEPTHS:
            times = {w: [] for w in workers}
            for r in range(args.rounds):
                # Each worker first, second and third in turn: whichever runs
                # right after another finds the caches taken.
                for w in workers[r % 3:] + workers[:r % 3]:
                    times[w].append(w.seconds(name, depth, args.times) / args.times)
            ms = {w: statistics.median(v) * 1e3 for w, v in times.items()}
            ratio, noise = ms[installed] / ms[build], ms[again] / ms[build]
            print(f"{name:<11} {depth:>5} {ms[installed]:>10.3f} {ms[build]:>8.3f} {ratio:>6.2f} {noise:>6.2f}")
            rows.append({"effect": name, "bpp": depth, "installed_ms": round(ms[installed], 4),
                         "build_ms": round(ms[build], 4), "ratio": round(ratio, 4), "noise": round(noise, 4)})
    for w in workers:
        w.close()
    for key, what in (("ratio", "installed / build"), ("noise", "build / build (noise)")):
        values = [r[key] for r in rows]
        print(f"{what}: {min(values):.2f} ... {max(values):.2f}, median {statistics.median(values):.2f}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"installed vs build": rows}, f, indent=1)


if __name__ == "__main__":
    main()
