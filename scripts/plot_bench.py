#!/usr/bin/env python3
"""Draws the speed chart from qel_bench's --json output, as an SVG.

    scripts/plot_bench.py build/bench/bench.json docs/bench.svg

Two panels, every bar a ratio to a memcpy of one frame (log scale, shorter is
faster):
  1. the MaskFade drawing call, window open over every pixel, at each size
     and depth: ours beside our own plain rows, the scalar loop a host would
     write, and pixman;
  2. every effect at 1920x1080, 32 bits: the catch-up call (all steps at
     once) and the whole transition at one call per time unit, with the
     targets marked.
Standard library only.
"""
import json
import math
import sys
from xml.sax.saxutils import escape

SERIES_BLEND = [
    ("open", "ours", "#1b6ca8"),
    ("plain", "ours, plain rows", "#7fb3d5"),
    ("naive", "host's scalar loop", "#e59866"),
    ("pixman", "pixman", "#a93226"),
]
SERIES_EFFECT = [
    ("catchup", "catch-up call", "#1b6ca8"),
    ("whole", "whole transition, elapsed 1", "#7fb3d5"),
]

LEFT, RIGHT, BAR, GAP, WIDTH = 230, 40, 9, 8, 900


def log_x(value, lo, hi):
    span = math.log10(hi) - math.log10(lo)
    return LEFT + (WIDTH - LEFT - RIGHT) * (math.log10(max(value, lo)) - math.log10(lo)) / span


def axis(out, y0, y1, lo, hi, marks):
    for tick in [t for t in (0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000) if lo <= t <= hi]:
        x = log_x(tick, lo, hi)
        out.append(f'<line x1="{x:.1f}" y1="{y0}" x2="{x:.1f}" y2="{y1}" stroke="#ddd"/>')
        out.append(f'<text x="{x:.1f}" y="{y1 + 14}" font-size="11" text-anchor="middle">{tick:g}×</text>')
    for i, (value, label) in enumerate(marks):
        x = log_x(value, lo, hi)
        out.append(f'<line x1="{x:.1f}" y1="{y0}" x2="{x:.1f}" y2="{y1}" stroke="#2e7d32" stroke-dasharray="4,3"/>')
        out.append(f'<text x="{x:.1f}" y="{y1 + 26 + 11 * i}" font-size="10" fill="#2e7d32" '
                   f'text-anchor="middle">{escape(label)}</text>')


def legend(out, y, series):
    x = LEFT
    for _, label, colour in series:
        out.append(f'<rect x="{x}" y="{y - 9}" width="10" height="10" fill="{colour}"/>')
        out.append(f'<text x="{x + 14}" y="{y}" font-size="11">{escape(label)}</text>')
        x += 24 + 7 * len(label)


def panel(out, y, title, groups, series, lo, hi, marks):
    """groups: [(label, row)]; draws one bar per series and group."""
    out.append(f'<text x="10" y="{y}" font-size="14" font-weight="bold">{escape(title)}</text>')
    legend(out, y + 18, series)
    top = y + 30
    cursor = top
    bars = []
    for label, row in groups:
        present = [(key, colour) for key, _, colour in series if row.get(key) is not None]
        height = len(present) * BAR
        out.append(f'<text x="{LEFT - 8}" y="{cursor + height / 2 + 4:.1f}" font-size="11" '
                   f'text-anchor="end">{escape(label)}</text>')
        for key, colour in present:
            value = row[key]
            x = log_x(value, lo, hi)
            bars.append(f'<rect x="{LEFT}" y="{cursor}" width="{x - LEFT:.1f}" height="{BAR - 1}" fill="{colour}">'
                        f'<title>{escape(label)} {key}: {value:.2f}× memcpy</title></rect>')
            bars.append(f'<text x="{x + 3:.1f}" y="{cursor + BAR - 1}" font-size="8">{value:.2f}</text>')
            cursor += BAR
        cursor += GAP
    axis(out, top - 4, cursor, lo, hi, marks)
    out.extend(bars)
    return cursor + 40 + 11 * len(marks)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot_bench.py BENCH.json OUT.svg")
    with open(sys.argv[1]) as f:
        data = json.load(f)
    rows = data["results"]

    blend = [(f'{r["width"]}×{r["height"]} {r["bpp"]} bit', r) for r in rows if r["effect"] == "MaskFade"]
    target = [r for r in rows if r["width"] == 1920 and r["height"] == 1080 and r["bpp"] == 32]
    if not target:  # a run without that size: the largest one at 32 bits
        sizes = sorted({(r["width"] * r["height"], r["width"], r["height"]) for r in rows if r["bpp"] == 32})
        if sizes:
            _, w, h = sizes[-1]
            target = [r for r in rows if r["width"] == w and r["height"] == h and r["bpp"] == 32]
    effects = [(r["effect"], r) for r in target]

    values = [r[k] for _, r in blend for k, _, _ in SERIES_BLEND if r.get(k)]
    values += [r[k] for _, r in effects for k, _, _ in SERIES_EFFECT if r.get(k)]
    lo = 10 ** math.floor(math.log10(min(values + [1]) * 0.8))
    hi = 10 ** math.ceil(math.log10(max(values + [1]) * 1.2))

    out = []
    y = 24
    out.append(f'<text x="10" y="{y}" font-size="12">{escape(data.get("machine", ""))}, one core. '
               f'Every bar: time ÷ memcpy of one frame of the same size and depth; shorter is faster.</text>')
    y += 30
    y = panel(out, y, "MaskFade drawing call, window open over every pixel", blend, SERIES_BLEND, lo, hi,
              [(1.5, "target 1.5×")])
    size = f'{target[0]["width"]}×{target[0]["height"]}, 32 bit' if target else ""
    y = panel(out, y, f"Effects at {size}", effects, SERIES_EFFECT, lo, hi,
              [(1.2, "TBScroll whole ≤ 1.2×"), (1.5, "wipes catch-up ≤ 1.5×"),
               (3.0, "dissolves catch-up ≤ 3×")])
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{y}" '
           f'font-family="sans-serif" viewBox="0 0 {WIDTH} {y}">',
           f'<rect width="{WIDTH}" height="{y}" fill="white"/>'] + out + ["</svg>"]
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(svg) + "\n")


if __name__ == "__main__":
    main()
