"""The frames a Transition gives: against qel-render, against TO, and from
every form of input."""

import numpy as np
import pytest
from PIL import Image

import qel
from conftest import KEY

# Settings that reach every effect's option the way the Python arguments
# map onto it: every pattern, a named stride, a spread, a colour key, a
# mask made from a formula, the depths, easing and fractional elapsed.

def _formula_mask(h, w):
    y, x = np.mgrid[0:h, 0:w]
    return ((x * 255 // (w - 1) + y * 3) % 256).astype(np.uint8)


CASES = [
    ("LRScroll", {"pattern": "blinds", "depth": 16}),
    ("LRScroll", {"pattern": "blinds-reverse", "block_size": 5}),
    ("LRScroll", {"pattern": "cascade", "ease": "in-out", "depth": 24}),
    ("LRScroll", {"pattern": "cascade-reverse", "elapsed": 0.7}),
    ("TBScroll", {"pattern": "blinds", "ease": "out", "depth": 24}),
    ("TBScroll", {"pattern": "cascade", "block_size": 4, "duration": 20, "depth": 16}),
    ("TBScroll", {"pattern": "cascade-reverse", "elapsed": 2.5}),
    ("PercentDot", {"depth": 16, "ease": "in"}),
    ("RandomDot", {"stride": 7, "block_size": 6, "depth": 24}),
    ("RandomDot", {"stride": 13, "elapsed": 0.6}),
    ("MaskFade", {"mask": "radial", "spread": 64, "key": KEY, "depth": 16}),
    ("MaskFade", {"mask": "noise", "spread": 1, "elapsed": 0.7, "key": KEY}),
    ("MaskFade", {"mask": "formula", "key": KEY, "depth": 24, "ease": "in-out"}),
]


def _settings(settings, shape):
    s = dict(settings)
    if s.get("mask") == "formula":
        s["mask"] = _formula_mask(*shape[:2])
    return s


def _ids(case):
    return case[0] + "-" + "-".join(f"{k}={v if k != 'key' else 'key'}" for k, v in case[1].items())


@pytest.mark.parametrize("effect,settings", CASES, ids=[_ids(c) for c in CASES])
def test_frames_equal_qel_render(pictures, qel_render, same_frames, effect, settings):
    frm, _, keyed = pictures
    s = _settings(settings, frm.shape)
    t = qel.Transition(effect, frm, keyed, **s)
    frames = list(t)
    assert len(frames) == len(t)
    same_frames(frames, qel_render(effect, frm, keyed, s))


@pytest.mark.parametrize("effect,settings", [c for c in CASES if "depth" not in c[1]],
                         ids=[_ids(c) for c in CASES if "depth" not in c[1]])
def test_last_frame_is_to_and_keyed_pixels_keep_from(pictures, effect, settings):
    frm, to, keyed = pictures
    s = _settings(settings, frm.shape)
    fade = effect == "MaskFade"
    frames = list(qel.Transition(effect, frm, keyed if fade else to, **s))
    np.testing.assert_array_equal(frames[0], frm)
    if fade:
        is_key = (keyed == [KEY >> 16, (KEY >> 8) & 0xFF, KEY & 0xFF]).all(axis=-1)
        np.testing.assert_array_equal(frames[-1], np.where(is_key[..., None], frm, keyed))
    else:
        np.testing.assert_array_equal(frames[-1], to)


def test_frame_at_equals_qel_render_at(pictures, qel_render):
    frm, _, keyed = pictures
    for effect, settings in [CASES[2], CASES[9], CASES[11], CASES[12]]:
        s = _settings(settings, frm.shape)
        t = qel.Transition(effect, frm, keyed, **s)
        for at in (0.0, 0.37, 0.5, 1.0):
            got = t.frame_at(at)
            np.testing.assert_array_equal(got, qel_render(effect, frm, keyed, s, at=at), err_msg=f"{effect} at {at}")


@pytest.mark.parametrize("effect,settings", [CASES[2], CASES[6], CASES[7], CASES[9]],
                         ids=[_ids(CASES[i]) for i in (2, 6, 7, 9)])
def test_frame_at_i_over_n_is_forward_frame_i(pictures, effect, settings):
    frm, to, _ = pictures
    t = qel.Transition(effect, frm, to, **settings)
    frames = list(t)
    n = len(t) - 1
    for i in (n, 0, n // 3, n - 1):  # out of order on purpose
        np.testing.assert_array_equal(t.frame_at(i / n), frames[i], err_msg=f"frame {i} of {n}")


def test_defaults_listed_by_effects_are_the_librarys(pictures, same_frames):
    frm, to, _ = pictures
    for effect in qel.effects():
        # A default of None is drawn afresh: name the same value on both sides.
        given = {k: 7 if v is None else v for k, v in effect.parameters.items()}
        drawn = {k: 7 for k, v in effect.parameters.items() if v is None}
        same_frames(list(qel.Transition(effect.name, frm, to, **given)),
                    list(qel.Transition(effect.name, frm, to, **drawn)))


def _strided(a):
    # The same pixels inside a bigger array, every other row and column.
    big = np.zeros((a.shape[0] * 2, a.shape[1] * 2, a.shape[2]), np.uint8)
    big[::2, ::2] = a
    return big[::2, ::2]


PICTURE_FORMS = {
    "opaque rgba": lambda a: np.dstack([a, np.full(a.shape[:2], 255, np.uint8)]),  # alpha: test_show.py
    "strided": _strided,
    "flipped twice": lambda a: np.flipud(np.flipud(a)[:, ::-1])[:, ::-1],
    "fortran order": np.asfortranarray,
    "bgr channels reversed": lambda a: a[:, :, ::-1].copy()[:, :, ::-1],
    "read-only": lambda a: np.frombuffer(a.tobytes(), np.uint8).reshape(a.shape),
    "pillow rgb": Image.fromarray,
    "pillow opaque rgba": lambda a: Image.fromarray(a).convert("RGBA"),
}


@pytest.mark.parametrize("form", PICTURE_FORMS)
def test_every_picture_form_gives_the_same_frames(pictures, same_frames, form):
    frm, to, _ = pictures
    make = PICTURE_FORMS[form]
    for effect, settings in [("TBScroll", {"pattern": "cascade"}), ("MaskFade", {"mask": "diamond"})]:
        want = qel.Transition(effect, frm, to, **settings)
        got = qel.Transition(effect, make(frm), make(to), **settings)
        same_frames(list(got), list(want))
        np.testing.assert_array_equal(got.frame_at(0.5), want.frame_at(0.5))


def test_a_mask_image_with_alpha_is_laid_over_black_as_qel_render_reads_its_file(pictures, qel_render, tmp_path):
    frm, to, _ = pictures
    grey = qel.builtin_mask("radial", frm.shape[1], frm.shape[0])
    alpha = np.tile((np.arange(frm.shape[1]) * 7 % 256).astype(np.uint8), (frm.shape[0], 1))
    Image.fromarray(np.dstack([grey, alpha]), "LA").save(tmp_path / "la.png")
    want = qel_render("MaskFade", frm, to, {"mask": str(tmp_path / "la.png")}, at=0.5)
    got = qel.Transition("MaskFade", frm, to, mask=Image.open(tmp_path / "la.png")).frame_at(0.5)
    np.testing.assert_array_equal(got, want)


def test_every_mask_form_gives_the_same_frames(pictures, same_frames):
    frm, to, _ = pictures
    grey = qel.builtin_mask("clock", frm.shape[1], frm.shape[0])
    want = list(qel.Transition("MaskFade", frm, to, mask="clock"))
    for form in (grey, _strided(grey[..., None])[..., 0], Image.fromarray(grey),
                 Image.fromarray(np.dstack([grey] * 3)),  # an RGB image of grey pixels
                 Image.fromarray(grey.astype(np.uint16) * 257),  # 16-bit grey, as 16-bit PNGs open
                 Image.fromarray(grey.astype(np.int32) * 257)):  # Pillow's 32-bit integer mode
        same_frames(list(qel.Transition("MaskFade", frm, to, mask=form)), want)


def test_frames_are_new_arrays_and_iteration_restarts(pictures):
    frm, to, _ = pictures
    t = qel.Transition("RandomDot", frm, to, stride=11)
    first = list(t)
    first[3][:] = 0  # the caller owns what it got
    again = list(t)
    assert len(again) == len(first)
    assert not np.shares_memory(again[3], again[4])
    assert (again[3] != 0).any()
    np.testing.assert_array_equal(again[-1], to)


def _rgb_of_native(native, depth):
    """A frame in its own layout as R, G, B, by the host's rules."""
    if depth == 16:
        v = native.astype(np.uint32)
        r, g, b = v >> 11, (v >> 5) & 63, v & 31
        return np.stack([(r * 255 + 15) // 31, (g * 255 + 31) // 63, (b * 255 + 15) // 31], axis=-1).astype(np.uint8)
    assert depth == 24 or (native[..., 3] == 0).all()
    return np.ascontiguousarray(native[..., 2::-1])


@pytest.mark.parametrize("depth", [16, 24, 32])
def test_out_arrays_and_the_native_layout_give_the_same_frames(pictures, depth):
    frm, _, keyed = pictures
    t = qel.Transition("MaskFade", frm, keyed, mask="noise", key=KEY, depth=depth)
    want = list(t)
    shape = frm.shape[:2] if depth == 16 else frm.shape[:2] + ((3 if depth == 24 else 4),)
    rgb_out = np.full(frm.shape, 7, np.uint8)
    native_out = np.zeros(shape, np.uint16 if depth == 16 else np.uint8)
    # One forward MaskFade at a time: the two iterations one after the other.
    for i, rgb in enumerate(t.frames(out=rgb_out)):
        assert rgb is rgb_out
        np.testing.assert_array_equal(rgb, want[i])
    for i, native in enumerate(t.frames(out=native_out, layout="native")):
        assert native is native_out
        np.testing.assert_array_equal(_rgb_of_native(native, depth), want[i])
    assert i == len(want) - 1
    for at in (0.0, 0.3, 1.0):
        frame = t.frame_at(at)
        assert t.frame_at(at, out=rgb_out) is rgb_out
        np.testing.assert_array_equal(rgb_out, frame)
        view = t.frame_at(at, layout="native")  # the frame itself, padded rows and all
        assert view.shape == native_out.shape
        np.testing.assert_array_equal(_rgb_of_native(view, depth), frame)
        np.testing.assert_array_equal(t.frame_at(at, out=native_out, layout="native"), view)


def test_an_out_array_of_the_wrong_kind_is_refused(pictures):
    frm, to, _ = pictures
    t = qel.Transition("PercentDot", frm, to)
    read_only = np.zeros(frm.shape, np.uint8)
    read_only.setflags(write=False)
    for out in (np.zeros(frm.shape[:2] + (4,), np.uint8), np.zeros(frm.shape, np.uint16), read_only,
                np.zeros((frm.shape[1], frm.shape[0], 3), np.uint8), np.zeros(frm.shape, np.uint8)[:, ::2]):
        with pytest.raises(ValueError, match="out must be a writable C-contiguous 23 x 37 x 3 uint8 array"):
            t.frame_at(0.5, out=out)
        with pytest.raises(ValueError, match="out must be"):
            t.frames(out=out)
    with pytest.raises(TypeError):
        t.frame_at(0.5, out=[0] * 10)
    with pytest.raises(ValueError, match="unknown layout 'bgr'"):
        t.frame_at(0.5, layout="bgr")
