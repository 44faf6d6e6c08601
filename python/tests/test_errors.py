"""Bad arguments raise ValueError or TypeError naming the argument (what the
host library refuses in its own words, after the keyword), and no input
reaches the library in a shape it would misread."""

import numpy as np
import pytest
from PIL import Image

import qel
from qel import _qel

F = np.zeros((20, 30, 3), np.uint8)
T = np.full((20, 30, 3), 200, np.uint8)

# (effect, from, to, keyword arguments, error, words the message holds)
CASES = [
    ("Wobble", F, T, {}, ValueError, "unknown effect 'Wobble'; the module offers 0 LRScroll, 1 TBScroll, 2 PercentDot"),
    (9, F, T, {}, ValueError, "unknown effect '9'; the module offers 0 LRScroll"),
    (None, F, T, {}, TypeError, "the module offers 0 LRScroll"),
    ("LRScroll", F, T[:10], {"fit": None}, ValueError, "TO is 30x10 but FROM is 30x20"),
    ("LRScroll", F, T.astype(np.float32), {}, TypeError, "TO must be a uint8 array, got float32"),
    ("LRScroll", F.astype(np.int16), T, {}, TypeError, "FROM must be a uint8 array, got int16"),
    ("LRScroll", [[1, 2, 3]], T, {}, TypeError, "FROM must be an H x W x 3 or H x W x 4 uint8 array or a Pillow image, got list"),
    ("LRScroll", F[..., 0], T, {}, ValueError, "FROM must be H x W x 3 (RGB) or H x W x 4 (RGBA), got shape (20, 30)"),
    ("LRScroll", F[..., :2], T, {}, ValueError, "got shape (20, 30, 2)"),
    ("LRScroll", F[:0], T[:0], {}, ValueError, "pictures must be 1 ... 32767 pixels wide and high; FROM is 30x0"),
    ("LRScroll", np.zeros((1, 40000, 3), np.uint8), T, {}, ValueError, "FROM is 40000x1"),
    ("RandomDot", F, T, {"stride": 4}, ValueError, "stride: stride 4 is not a prime of the stride table; valid for block size 8: 3, 5, 7"),
    ("RandomDot", F, T, {"stride": 2}, ValueError, "stride: stride 2 divides the block size 8"),
    ("RandomDot", F, T, {"stride": 7, "block_size": 1}, ValueError, "stride: a block size of 1 has a single position per tile"),
    ("RandomDot", F, T, {"stride": 2.0}, TypeError, "stride expects a whole number, got 2.0"),
    ("MaskFade", F, T, {"spread": 0}, ValueError, "spread: spread must be 1 ... 32511, got 0"),
    ("MaskFade", F, T, {"spread": 40000}, ValueError, "spread: spread must be 1 ... 32511, got 40000"),
    ("MaskFade", F, T, {"spread": 10**30}, ValueError, "spread must be -100000 ... 100000"),
    ("MaskFade", F, T, {"mask": "swirl"}, ValueError, "unknown mask 'swirl'; use linear, radial, diamond, noise or clock"),
    ("MaskFade", F, T, {"mask": np.zeros((20, 31), np.uint8)}, ValueError, "the mask is 31x20 but FROM is 30x20"),
    ("MaskFade", F, T, {"mask": np.zeros((20, 30), bool)}, TypeError, "the mask must be a uint8 array, got bool"),
    ("MaskFade", F, T, {"mask": np.zeros((20, 30, 3), np.uint8)}, ValueError, "the mask must be an H x W grey array"),
    ("MaskFade", F, T, {"key": "12345G"}, ValueError, "key expects a colour as RRGGBB (six hex digits), got '12345G'"),
    ("MaskFade", F, T, {"key": 0x1000000}, ValueError, "key must be 0 ... 16777215"),
    ("PercentDot", F, T, {"pattern": "blinds"}, ValueError, "pattern applies to LRScroll and TBScroll only, not to PercentDot"),
    ("LRScroll", F, T, {"stride": 7}, ValueError, "stride applies to RandomDot only, not to LRScroll"),
    ("TBScroll", F, T, {"spread": 7}, ValueError, "spread applies to MaskFade only, not to TBScroll"),
    ("TBScroll", F, T, {"mask": "radial"}, ValueError, "mask applies to MaskFade only, not to TBScroll"),
    ("RandomDot", F, T, {"key": "FF00FF"}, ValueError, "key applies to MaskFade only, not to RandomDot"),
    ("LRScroll", F, T, {"pattern": "zigzag"}, ValueError, "unknown pattern 'zigzag'; use blinds, blinds-reverse, cascade or cascade-reverse"),
    ("LRScroll", F, T, {"ease": "bounce"}, ValueError, "unknown ease 'bounce'; use linear, in, out or in-out"),
    ("LRScroll", F, T, {"depth": 8}, ValueError, "depth must be 16, 24 or 32, got 8"),
    ("LRScroll", F, T, {"elapsed": 0}, ValueError, "elapsed must be 0.001 ... 32767, got 0"),
    ("LRScroll", F, T, {"elapsed": float("nan")}, ValueError, "elapsed must be 0.001 ... 32767, got nan"),
    ("LRScroll", F, T, {"block_size": -1}, ValueError, "a negative block size (-1) never ends the transition"),
    ("LRScroll", F, T, {"duration": 40000}, ValueError, "duration must be -32768 ... 32767, got 40000"),
    ("LRScroll", F, T, {"duration": 32767, "elapsed": 0.001}, ValueError, "LRScroll would take"),
]


@pytest.mark.parametrize("effect,frm,to,kwargs,error,words", CASES, ids=[c[5][:40] for c in CASES])
def test_bad_argument_is_refused_in_clear_words(effect, frm, to, kwargs, error, words):
    with pytest.raises(error) as caught:
        qel.Transition(effect, frm, to, **kwargs)
    assert words in str(caught.value)


def test_a_path_with_a_nul_byte_is_refused_not_cut_short(tmp_path):
    # The host reads paths as C strings: "a.png\0junk" would read a.png.
    Image.fromarray(F).save(tmp_path / "a.png")
    for frm, to, role in [(f"{tmp_path}/a.png\0junk", T, "FROM"), (F, f"{tmp_path}/a.png\0.jpg", "TO")]:
        with pytest.raises(ValueError, match=f"{role} path .* holds a NUL byte"):
            qel.Transition("LRScroll", frm, to)
    with pytest.raises(ValueError, match="holds a NUL byte"):  # the extension refuses it too
        _qel.load_picture(f"{tmp_path}/a.png\0junk", "FROM")


def test_background_is_named_in_its_own_refusal():
    with pytest.raises(ValueError, match="background expects a colour as RRGGBB"):
        qel.Transition("LRScroll", F, T[:10], background="xyz")


@pytest.mark.parametrize("t,error,words", [(1.5, ValueError, "t must be 0 ... 1, got 1.5"),
                                           (-0.01, ValueError, "t must be 0 ... 1"),
                                           (float("nan"), ValueError, "t must be 0 ... 1"),
                                           ("0.5", TypeError, "t expects a number")])
def test_frame_at_refuses_a_time_outside_the_transition(t, error, words):
    with pytest.raises(error, match=words.replace(".", r"\.").replace("(", r"\(")):
        qel.Transition("PercentDot", F, T).frame_at(t)


def test_a_pillow_image_of_another_size_is_refused():
    with pytest.raises(ValueError, match="TO is 31x20 but FROM is 30x20"):
        qel.Transition("TBScroll", Image.fromarray(F), Image.new("RGB", (31, 20)), fit=None)


def test_the_extension_itself_refuses_what_the_package_would_have_converted():
    # Reached only by calling the private extension directly: it must still
    # refuse, never read a buffer by the wrong shape.
    mask = np.zeros((20, 30), np.uint8)
    for frm, grey in [(F[:, ::2], None), (F.astype(np.uint16), None), (F[..., 0], None),
                      (F, mask[:, :29]), (F, mask.T.copy()), (F, mask[::-1])]:
        with pytest.raises((ValueError, TypeError)):
            _qel.Core(4 if grey is not None else 0, frm, frm, grey, 0, 0, 0, 32, 0xFF00FF, "linear", 1.0)
