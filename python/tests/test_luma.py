"""qel.luma_map: the same maps as qel-render --luma, by the host library's one rule."""

import os
import subprocess

import numpy as np
import pytest

import qel
from conftest import QEL_RENDER


def _pgm(path):
    data = open(path, "rb").read()
    magic, w, h, top, pixels = data.split(maxsplit=4)
    assert magic == b"P5"
    w, h = int(w), int(h)
    wide = int(top) > 255
    values = np.frombuffer(pixels, dtype=np.dtype(">u2") if wide else np.uint8, count=w * h).reshape(h, w)
    return values.astype(np.uint16 if wide else np.uint8)


@pytest.mark.parametrize("effect,settings,flags", [
    ("LRScroll", {"pattern": "cascade", "block_size": 5}, ["--pattern", "cascade", "--block-size", "5"]),
    ("TBScroll", {"pattern": "blinds-reverse"}, ["--pattern", "blinds-reverse"]),
    ("PercentDot", {}, []),
    ("RandomDot", {"stride": 13}, ["--stride", "13"]),
    ("RandomDot", {"block_size": 6}, ["--block-size", "6"]),  # the host's stride, the same on both sides
    ("MaskFade", {"mask": "clock"}, ["--mask", "clock"]),
])
@pytest.mark.parametrize("bits", [16, 8])
def test_map_equals_qel_render(tmp_path, effect, settings, flags, bits):
    if not os.access(QEL_RENDER, os.X_OK):
        pytest.fail(f"no qel-render at {QEL_RENDER} (build the native preset or set QEL_RENDER)")
    out = tmp_path / "map.pgm"
    subprocess.run([QEL_RENDER, "--luma", "-e", effect, *flags, "--bits", str(bits), "--size", "53x31", "-o", str(out),
                    "--quiet"], check=True)
    got = qel.luma_map(effect, 53, 31, bits=bits, **settings)
    assert got.dtype == (np.uint16 if bits == 16 else np.uint8) and got.shape == (31, 53)
    np.testing.assert_array_equal(got, _pgm(out))


def test_refusals():
    with pytest.raises(ValueError, match="pattern applies to"):
        qel.luma_map("PercentDot", 8, 8, pattern="blinds")
    with pytest.raises(ValueError, match="bits must be 8 or 16"):
        qel.luma_map("LRScroll", 8, 8, bits=12)
    with pytest.raises(ValueError, match="stride"):
        qel.luma_map("RandomDot", 8, 8, stride=4)
