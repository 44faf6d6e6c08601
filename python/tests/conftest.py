"""Shared pictures and the qel-render oracle.

The tests import the qel found on sys.path (the test stage puts the CMake
build's package first) and compare with the qel-render of the same build,
found through QEL_RENDER (default: build/native/bin/qel-render).
"""

import os
import subprocess

import numpy as np
import pytest
from PIL import Image

import qel

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
QEL_RENDER = os.environ.get("QEL_RENDER", os.path.join(ROOT, "build", "native", "bin", "qel-render"))

# Odd sizes, so that rows at 16 and 24 bits carry padding.
W, H = 37, 23
KEY = 0x123456


@pytest.fixture(scope="session")
def pictures():
    """FROM and TO that differ at every pixel at every depth, and TO with a block of the key colour."""
    y, x = np.mgrid[0:H, 0:W]
    frm = np.stack([x * 7, y * 4, 200 - x * 3], axis=-1).astype(np.uint8)
    to = np.stack([255 - x * 6, 150 + y * 4, x * y % 256], axis=-1).astype(np.uint8)
    keyed = to.copy()
    keyed[4:13, 5:16] = [KEY >> 16, (KEY >> 8) & 0xFF, KEY & 0xFF]
    return frm, to, keyed


def _cli_args(effect, settings):
    args = ["-e", effect]
    for name, value in settings.items():
        if name != "mask" or isinstance(value, str):
            value = f"{value:06X}" if name == "key" else value
            args += ["--" + name.replace("_", "-"), str(value)]
    return args


@pytest.fixture
def qel_render(tmp_path):
    """Runs qel-render on FROM, TO and the same settings as a Transition; returns its frames.

    `at`: the frame at that time (--at), else the whole forward sequence.
    """
    if not os.access(QEL_RENDER, os.X_OK):
        pytest.fail(f"no qel-render at {QEL_RENDER} (build the native preset or set QEL_RENDER)")

    def run(effect, frm, to, settings, at=None):
        Image.fromarray(frm).save(tmp_path / "from.png")
        Image.fromarray(to).save(tmp_path / "to.png")
        extra = []
        if not isinstance(settings.get("mask", ""), str):
            Image.fromarray(settings["mask"]).save(tmp_path / "mask.png")
            extra = ["--mask", str(tmp_path / "mask.png")]
        out = str(tmp_path / ("at.png" if at is not None else "f%04d.png"))
        at_args = ["--at", repr(at)] if at is not None else []
        cmd = [QEL_RENDER, str(tmp_path / "from.png"), str(tmp_path / "to.png"), "--quiet", "--no-scale",
               *_cli_args(effect, settings), *extra, *at_args, "-o", out]
        done = subprocess.run(cmd, capture_output=True, text=True)
        assert done.returncode == 0, f"{' '.join(cmd)}: {done.stderr}"
        if at is not None:
            return np.asarray(Image.open(out).convert("RGB"))
        frames, i = [], 0
        while os.path.exists(tmp_path / f"f{i:04d}.png"):
            frames.append(np.asarray(Image.open(tmp_path / f"f{i:04d}.png").convert("RGB")))
            i += 1
        return frames

    return run


def assert_same_frames(got, want):
    assert len(got) == len(want), f"{len(got)} frames, expected {len(want)}"
    for i, (g, w) in enumerate(zip(got, want)):
        assert g.shape == w.shape and g.dtype == np.uint8
        differ = np.argwhere((g != w).any(axis=-1))
        assert differ.size == 0, f"frame {i}: {len(differ)} pixels differ, first at (y, x) = {tuple(differ[0])}"


@pytest.fixture(scope="session")
def same_frames():
    return assert_same_frames


@pytest.fixture(scope="session")
def module_effects():
    return {e.name: e for e in qel.effects()}

