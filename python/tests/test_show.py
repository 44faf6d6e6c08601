"""qel.show and pictures by path: the same engine, and the same files, as qel-render's."""

import os
import re
import subprocess

import numpy as np
import pytest
from PIL import Image

import qel
from conftest import QEL_RENDER


@pytest.fixture
def files(tmp_path):
    """A landscape PNG, a portrait JPEG and a square PNG."""
    y, x = np.mgrid[0:24, 0:40]
    Image.fromarray(np.stack([x * 6, y * 9, 255 - x * 5], -1).astype(np.uint8)).save(tmp_path / "wide.png")
    y, x = np.mgrid[0:30, 0:18]
    Image.fromarray(np.stack([y * 8, 200 - x * 9, x * y % 256], -1).astype(np.uint8)).save(tmp_path / "tall.jpg",
                                                                                           quality=95)
    Image.fromarray(np.full((20, 20, 3), (250, 200, 30), np.uint8)).save(tmp_path / "square.png")
    return [tmp_path / "wide.png", tmp_path / "tall.jpg", tmp_path / "square.png"]


def y4m_frames(path):
    return open(path, "rb").read().count(b"FRAME\n")


def test_a_show_lasts_its_holds_and_changes_and_matches_qel_render(files, tmp_path):
    done = qel.show(files, tmp_path / "py.y4m", hold=0.5, transition=0.3, fps=10, effects="random", seed=4)
    assert isinstance(done, qel.ShowResult)
    assert done.frames == 21 == y4m_frames(tmp_path / "py.y4m")  # 3 x 0.5 + 2 x 0.3 s
    assert done.size == (40, 24) and len(done.effects) == 2 and done.bytes == os.path.getsize(tmp_path / "py.y4m")
    # As a dict it was: its keys still read.
    assert (done["frames"], done["size"], done["effects"]) == (done.frames, done.size, done.effects)
    cmd = [QEL_RENDER, *map(str, files), "--hold", "0.5", "--transition", "0.3", "--fps", "10", "-e", "random",
           "--seed", "4", "-q", "-o", str(tmp_path / "cli.y4m")]
    assert subprocess.run(cmd, capture_output=True).returncode == 0
    assert open(tmp_path / "py.y4m", "rb").read() == open(tmp_path / "cli.y4m", "rb").read()


def test_pictures_in_memory_make_the_same_show_as_their_files(files, tmp_path):
    pictures = [np.asarray(Image.open(files[0])), Image.open(files[2]), files[1]]
    qel.show(pictures, tmp_path / "mem.y4m", hold=0.3, transition=0.2, fps=10, seed=1, effects="random")
    qel.show(files[0:1] + files[2:3] + files[1:2], tmp_path / "files.y4m", hold=0.3, transition=0.2, fps=10, seed=1,
             effects="random")
    assert open(tmp_path / "mem.y4m", "rb").read() == open(tmp_path / "files.y4m", "rb").read()


def test_per_item_settings_and_refusals(files, tmp_path):
    items = [(files[0], {"hold": 1, "effect": "TBScroll", "pattern": "cascade"}), (files[1], {"effect": "MaskFade"}),
             files[2]]
    done = qel.show(items, tmp_path / "s.y4m", hold=0.2, transition=0.5, fps=10)
    assert done.effects == ["TBScroll", "MaskFade"]
    assert y4m_frames(tmp_path / "s.y4m") == 24  # 1 + 0.2 + 0.2 + 2 x 0.5 s
    with pytest.raises(ValueError, match="unknown setting 'colour'"):
        qel.show([(files[0], {"colour": "red"}), files[1]], tmp_path / "x.y4m")
    with pytest.raises(ValueError, match="pattern applies to LRScroll and TBScroll only, not to PercentDot"):
        qel.show([(files[0], {"effect": "PercentDot", "pattern": "cascade"}), files[1]], tmp_path / "x.y4m")
    with pytest.raises(ValueError, match="unknown fit"):
        qel.show(files, tmp_path / "x.y4m", fit="fill")
    assert not os.path.exists(tmp_path / "x.y4m")


def test_a_transition_takes_paths_and_fits_another_size(files):
    t = qel.Transition("LRScroll", files[0], files[1], background="204060")
    last = t.frame_at(1)
    assert last.shape == (24, 40, 3)
    # The portrait picture is letterboxed: its side columns are the background.
    assert tuple(last[12, 0]) == (0x20, 0x40, 0x60) and tuple(last[12, 39]) == (0x20, 0x40, 0x60)
    assert tuple(last[12, 20]) != (0x20, 0x40, 0x60)
    cover = qel.Transition("LRScroll", files[0], files[1], fit="cover").frame_at(1)
    assert not (cover == (0, 0, 0)).all(axis=-1)[:, 0].any()


# (pictures, output, keyword arguments, error, words the message holds): Python's own words,
# naming the keyword argument, never a command-line flag.
def _show_refusals(files, tmp_path):
    y4m = tmp_path / "x.y4m"
    nul = str(files[0]) + "\0.png"
    return [
        (files, y4m, {"size": (1920,)}, ValueError, "size expects (width, height), got (1920,)"),
        (files, y4m, {"size": 1920}, TypeError, "size expects (width, height), got 1920"),
        (files, y4m, {"effects": "LRScrol"}, ValueError,
         "effects: unknown effect 'LRScrol'; use LRScroll, TBScroll, PercentDot, RandomDot or MaskFade"),
        (files, y4m, {"effects": ["LRScroll", "Wipe"]}, ValueError, "effects: unknown effect 'Wipe'"),
        (files, y4m, {"effects": ["LRScroll", "random"]}, ValueError, "effects: unknown effect 'random'"),
        (files, y4m, {"effects": [2]}, TypeError, "effects expects effect names, got 2"),
        (files, y4m, {"background": "xyz"}, ValueError, "background expects a colour as RRGGBB (six hex digits), got 'xyz'"),
        (files, tmp_path / "x.gif", {"audio": files[0]}, ValueError, "audio needs a video output (.mp4 or .webm)"),
        (files, y4m, {"transition": 3600, "fps": 10}, ValueError, "10000"),
        (files, "-", {}, ValueError, "output '-' would be standard output"),
        ([nul, files[1]], y4m, {}, ValueError, "a show's picture path " + repr(nul) + " holds a NUL byte"),
        (files, str(y4m) + "\0.gif", {}, ValueError, "output path " + repr(str(y4m) + "\0.gif") + " holds a NUL byte"),
        (files, tmp_path / "x.mp4", {"audio": nul}, ValueError, "audio path " + repr(nul) + " holds a NUL byte"),
        ([(files[0], {"effect": "MaskFade", "mask": nul}), files[1]], y4m, {}, ValueError,
         "mask " + repr(nul) + " holds a NUL byte"),
    ]


def test_bad_show_arguments_are_refused_in_pythons_words(files, tmp_path):
    for pictures, output, kwargs, error, words in _show_refusals(files, tmp_path):
        with pytest.raises(error) as caught:
            qel.show(pictures, output, hold=0.2, **kwargs)
        message = str(caught.value)
        assert words in message, (kwargs, message)
        assert not re.search(r"(^|\s)(--[a-z]|-e\s|-o\s)", message), (kwargs, message)
    assert not [p.name for p in tmp_path.iterdir() if p.name.startswith("x.")]


def _over_black(rgba):
    return ((rgba[..., :3].astype(np.uint16) * rgba[..., 3:] + 127) // 255).astype(np.uint8)


def test_a_picture_with_alpha_is_laid_over_black_in_every_form(tmp_path):
    """qel-render's rule for a file's alpha holds for the same picture as an array or a Pillow image."""
    y, x = np.mgrid[0:12, 0:16]
    rgba = np.stack([x * 16, y * 21, 255 - x * 9, (x * 17 + y * 5) % 256], -1).astype(np.uint8)
    grey_alpha = Image.fromarray(rgba, "RGBA").convert("LA")
    palette = Image.fromarray(rgba[..., :3]).quantize(8)
    palette.info["transparency"] = 0
    to = np.full((12, 16, 3), 90, np.uint8)
    for name, image, want in [("rgba", Image.fromarray(rgba, "RGBA"), _over_black(rgba)),
                              ("la", grey_alpha, None), ("p", palette, None)]:
        image.save(tmp_path / f"{name}.png")
        by_path = qel.Transition("LRScroll", tmp_path / f"{name}.png", to).frame_at(0)
        if want is not None:
            assert (by_path == want).all()
        forms = {"image": Image.open(tmp_path / f"{name}.png")}
        if name == "rgba":
            forms["array"] = rgba
        for form, picture in forms.items():
            got = qel.Transition("LRScroll", picture, to).frame_at(0)
            assert (got == by_path).all(), f"{name} as {form}: {np.argwhere((got != by_path).any(-1))[:3].tolist()}"
    qel.show([tmp_path / "rgba.png", to], tmp_path / "path.y4m", hold=0.2, transition=0.2, fps=10)
    qel.show([rgba, to], tmp_path / "array.y4m", hold=0.2, transition=0.2, fps=10)
    assert open(tmp_path / "path.y4m", "rb").read() == open(tmp_path / "array.y4m", "rb").read()


def test_moving_stills_make_qel_render_s_file_and_take_a_move_per_item(files, tmp_path):
    done = qel.show(files, tmp_path / "py.y4m", hold=0.3, transition=0.2, fps=10, effects="random", seed=9,
                    motion="auto", zoom=1.3)
    cmd = [QEL_RENDER, *map(str, files), "--hold", "0.3", "--transition", "0.2", "--fps", "10", "-e", "random",
           "--seed", "9", "--motion", "auto", "--zoom", "1.3", "-q", "-o", str(tmp_path / "cli.y4m")]
    assert subprocess.run(cmd, capture_output=True).returncode == 0
    assert open(tmp_path / "py.y4m", "rb").read() == open(tmp_path / "cli.y4m", "rb").read()
    assert done.frames == 13
    # A move per item: the first zooms in about its corner; the others stand still.
    items = [(files[0], {"motion": "in", "zoom": 2, "focus": (0.9, 0.1)}), files[1], files[2]]
    qel.show(items, tmp_path / "moved.y4m", hold=0.3, transition=0.2, fps=10, effects="LRScroll")
    qel.show(files, tmp_path / "still.y4m", hold=0.3, transition=0.2, fps=10, effects="LRScroll")
    moved, still = (open(tmp_path / n, "rb").read().split(b"FRAME\n") for n in ("moved.y4m", "still.y4m"))
    assert moved[1] == still[1] and moved[2] != still[2] and moved[-1] == still[-1]
    with pytest.raises(ValueError, match="unknown motion 'spin'"):
        qel.show(files, tmp_path / "x.y4m", motion="spin")
    with pytest.raises(ValueError, match="zoom must be 1 ... 8"):
        qel.show([(files[0], {"zoom": 0.5}), files[1]], tmp_path / "x.y4m")
    assert not os.path.exists(tmp_path / "x.y4m")
