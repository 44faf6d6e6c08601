"""The frames every host must give (tools/tests/frame_at_cases.json), from
Python: the pictures made by the file's formulas, the settings through the
package's own arguments."""

import json
import os

import numpy as np
import pytest

import qel
from conftest import ROOT

with open(os.path.join(ROOT, "tools", "tests", "frame_at_cases.json"), encoding="utf-8") as _f:
    TABLE = json.load(_f)


def fnv1a(a):
    h = 0x811C9DC5
    for byte in np.ascontiguousarray(a).tobytes():
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return f"{h:08x}"


def _pictures(w, h):
    y, x = np.mgrid[0:h, 0:w]
    rgb = lambda r, g, b: np.stack([r % 256, g % 256, b % 256], axis=-1).astype(np.uint8)  # noqa: E731
    frm = rgb(5 * x + 3 * y, 2 * x + 7 * y + 40, x * x + y)
    to = rgb(255 - 4 * x, x * y, 3 * x + 11 * y + 90)
    keyed = to.copy()
    keyed[(x // 8 + y // 8) % 3 == 0] = [255, 0, 255]
    mask = ((37 * x + 91 * y + (x * y) % 64) % 256).astype(np.uint8)
    return frm, to, keyed, mask


def _arguments(case, mask):
    """The case's raw settings as the package's keyword arguments."""
    s, kind = case["settings"], case["effect"]
    args = {"ease": s["ease"], "elapsed": s["elapsed"], "depth": case["depth"]}
    if s["duration"]:
        args["duration"] = s["duration"]
    if s.get("block_size"):
        args["block_size"] = s["block_size"]
    if kind in ("LRScroll", "TBScroll"):
        args["pattern"] = qel.PATTERNS[min(s["option"], 3)]
    elif kind == "RandomDot" and s["option"] > 0:
        primes = [p for p in range(2, 100) if all(p % d for d in range(2, p))]
        args["stride"] = primes[s["option"] - 1]  # entry n of the stride table is the n-th prime
    elif kind == "MaskFade":
        args.update(spread=s["spread"], key=int(s["key"], 16), mask=mask)
    return args


def test_the_pictures_are_the_tables():
    pics = TABLE["pictures"]
    frm, to, keyed, mask = _pictures(pics["width"], pics["height"])
    assert [fnv1a(p) for p in (frm, to, keyed, mask)] == [
        pics["from_digest"], pics["to_digest"], pics["keyed_to_digest"], pics["mask_digest"]]


@pytest.mark.parametrize("case", TABLE["cases"], ids=lambda c: f"{c['effect']}-{c['calls']}")
def test_frame_at_gives_the_tables_frames(case):
    frm, to, keyed, mask = _pictures(case["width"], case["height"])
    holes = case["settings"].get("key_holes")
    t = qel.Transition(case["effect"], frm, keyed if holes else to, **_arguments(case, mask))
    assert len(t) - 1 == case["calls"]
    assert [fnv1a(t.frame_at(f["t"])) for f in case["frames"]] == [f["rgb"] for f in case["frames"]]
