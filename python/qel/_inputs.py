"""Checking and converting what a user hands a Transition.

Errors name the argument by its keyword. A message of the host library (a
stride it refuses, say) comes in the host library's own words, after the
keyword it is about: "stride: stride 4 is not a prime ...".
"""

from __future__ import annotations

import numbers
import os
import operator
from typing import TYPE_CHECKING, Any, Iterable, List, Sequence, Tuple, Union, cast

import numpy as np
import numpy.typing as npt

from . import _qel

if TYPE_CHECKING:
    from PIL.Image import Image as PILImage

# What a Transition takes: pictures as H x W x 3 or H x W x 4 uint8 arrays or
# Pillow images; masks as a built-in name, an H x W uint8 array or an image.
Picture = Union[npt.NDArray[np.uint8], "PILImage"]
Mask = Union[str, npt.NDArray[np.uint8], "PILImage"]

_MAX_SIDE = 32767


def masks() -> List[str]:
    """The names of the built-in masks (for ``mask=``)."""
    return list(_qel.mask_names())


def builtin_picture(which: str, width: int, height: int) -> npt.NDArray[np.uint8]:
    """A built-in picture, "from" or "to", as an H x W x 3 uint8 array.

    Colourful, with detail at every scale: the pair qel-render uses when it
    is given no pictures.
    """
    return _qel.builtin_picture(which, whole("width", width, 1, _MAX_SIDE), whole("height", height, 1, _MAX_SIDE))


def builtin_mask(name: str, width: int, height: int) -> npt.NDArray[np.uint8]:
    """A built-in mask by name (see masks()) as an H x W uint8 array."""
    if name not in _qel.mask_names():
        raise ValueError(f"unknown mask {name!r}; use {listed(_qel.mask_names())}")
    return _qel.builtin_mask(name, whole("width", width, 1, _MAX_SIDE), whole("height", height, 1, _MAX_SIDE))


def whole(name: str, value: Any, lo: int, hi: int) -> int:
    """`value` as an int in lo ... hi; bools and floats are refused."""
    if isinstance(value, bool):
        raise TypeError(f"{name} expects a whole number, got {value!r}")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} expects a whole number, got {value!r}") from None
    if not lo <= number <= hi:
        raise ValueError(f"{name} must be {lo} ... {hi}, got {number}")
    return number


def real(name: str, value: Any, lo: float, hi: float) -> float:
    """`value` as a finite float in lo ... hi."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} expects a number, got {value!r}")
    number = float(value)
    if not lo <= number <= hi:  # NaN fails too
        raise ValueError(f"{name} must be {lo:g} ... {hi:g}, got {value!r}")
    return number


def key_rgb(key: Union[str, int], name: str = "key") -> int:
    """A colour (the key, a background: `name`) as 0xRRGGBB, from "RRGGBB" ("#RRGGBB",
    "0xRRGGBB") or an int."""
    if isinstance(key, str):
        digits = key[1:] if key.startswith("#") else key[2:] if key[:2].lower() == "0x" else key
        if len(digits) == 6 and all(c in "0123456789abcdefABCDEF" for c in digits):
            return int(digits, 16)
        raise ValueError(f"{name} expects a colour as RRGGBB (six hex digits), got {key!r}")
    return whole(name, key, 0, 0xFFFFFF)


def size(name: str, value: Any, lo: int, hi: int) -> Tuple[int, int]:
    """`value` as (width, height), each a whole number in lo ... hi."""
    if isinstance(value, (str, bytes)) or not isinstance(value, Sequence):
        raise TypeError(f"{name} expects (width, height), got {value!r}")
    if len(value) != 2:
        raise ValueError(f"{name} expects (width, height), got {value!r}")
    return whole("width", value[0], lo, hi), whole("height", value[1], lo, hi)


def text(name: str, value: str) -> str:
    """A string the host library takes as a C string (a path, a name): one with a NUL byte
    would be read cut short there, so it is refused."""
    if "\0" in value:
        raise ValueError(f"{name} {value!r} holds a NUL byte")
    return value


def path(role: str, value: Union[str, "os.PathLike[str]"]) -> str:
    """A path given as str or os.PathLike, as the host library can read it."""
    named = os.fspath(value)
    if not isinstance(named, str):
        raise TypeError(f"{role} path must be a str or os.PathLike[str], got {type(named).__name__}")
    return text(role + " path", named)


def _is_image(value: Any) -> bool:
    # Pillow is optional: only a program that made an image has it loaded.
    try:
        from PIL import Image
    except ImportError:
        return False
    return isinstance(value, Image.Image)


def _size(shape: Tuple[int, ...]) -> str:
    return f"{shape[1]}x{shape[0]}"


def _array(value: Any, role: str, what: str) -> npt.NDArray[np.uint8]:
    if not isinstance(value, np.ndarray):
        raise TypeError(f"{role} must be {what}, got {type(value).__name__}")
    if value.dtype != np.uint8:
        raise TypeError(f"{role} must be a uint8 array, got {value.dtype}")
    return value


def _eight_bit(image: PILImage) -> PILImage:
    """A Pillow image in an 8-bit mode: Pillow's own convert() clips 16-bit
    grey (modes I;16* and I, as 16-bit PNGs open) to 0 ... 255 instead of
    scaling it, which turns nearly every pixel white."""
    if image.mode.startswith("I;16") or image.mode == "I":
        from PIL import Image

        wide = np.asarray(image).astype(np.int64)
        return Image.fromarray((np.clip(wide, 0, 65535) >> 8).astype(np.uint8), "L")
    return image


def _has_alpha(image: PILImage) -> bool:
    return "A" in image.getbands() or "a" in image.getbands() or "transparency" in image.info


def _over_black(pixels: npt.NDArray[np.uint8]) -> npt.NDArray[np.uint8]:
    """The colour channels of H x W x C pixels whose last channel is alpha, laid over black as
    picture files are read: each channel times A / 255, rounded (the codecs' rule, so a file and
    its pixels in memory give the same picture or mask)."""
    alpha = pixels[:, :, -1:].astype(np.uint16)
    return ((pixels[:, :, :-1] * alpha + 127) // 255).astype(np.uint8)


def rgb(picture: Picture, role: str) -> npt.NDArray[np.uint8]:
    """A picture as a C-contiguous H x W x 3 uint8 array.

    Takes H x W x 3 (RGB) or H x W x 4 (RGBA) uint8 arrays of any strides,
    and Pillow images of any mode (16-bit grey scaled to 8 bits). Alpha, of
    an array or an image, is laid over black, as in a picture file.
    """
    if _is_image(picture):
        image = _eight_bit(cast("PILImage", picture))
        if _has_alpha(image):
            picture = np.asarray(image if image.mode == "RGBA" else image.convert("RGBA"))
        else:
            picture = np.asarray(image if image.mode == "RGB" else image.convert("RGB"))
    a = _array(picture, role, "an H x W x 3 or H x W x 4 uint8 array or a Pillow image")
    if a.ndim != 3 or a.shape[2] not in (3, 4):
        raise ValueError(f"{role} must be H x W x 3 (RGB) or H x W x 4 (RGBA), got shape {a.shape}")
    if not (1 <= a.shape[0] <= _MAX_SIDE and 1 <= a.shape[1] <= _MAX_SIDE):
        raise ValueError(f"pictures must be 1 ... {_MAX_SIDE} pixels wide and high; {role} is {_size(a.shape)}")
    return _over_black(a) if a.shape[2] == 4 else np.ascontiguousarray(a)


def picture(picture: Union[Picture, str, "os.PathLike[str]"], role: str) -> npt.NDArray[np.uint8]:
    """A picture from a path (read as qel-render reads it) or as rgb() takes it."""
    if isinstance(picture, (str, os.PathLike)):
        return cast(npt.NDArray[np.uint8], _qel.load_picture(path(role, picture), role)[0])
    return rgb(picture, role)


def grey(mask: Mask, shape: Tuple[int, ...]) -> Union[str, npt.NDArray[np.uint8]]:
    """A mask as a built-in name or a C-contiguous grey array of `shape` (H, W)."""
    if isinstance(mask, str):
        if mask not in _qel.mask_names():
            raise ValueError(f"unknown mask {mask!r}; use {listed(_qel.mask_names())}, a grey array or a Pillow image")
        return mask
    if _is_image(mask):
        image = _eight_bit(cast("PILImage", mask))
        if _has_alpha(image):  # over black, as qel-render reads a mask file's alpha
            mask = _over_black(np.asarray(image.convert("LA")))[:, :, 0]
        else:
            mask = np.asarray(image if image.mode == "L" else image.convert("L"))
    a = _array(mask, "the mask", "a mask name, an H x W uint8 array or a Pillow image")
    if a.ndim != 2:
        raise ValueError(f"the mask must be an H x W grey array, got shape {a.shape}")
    if a.shape != shape:
        raise ValueError(f"the mask is {_size(a.shape)} but FROM is {_size(shape)}")
    return np.ascontiguousarray(a)


def listed(names: Iterable[str]) -> str:
    """Names as "a, b or c"."""
    names = list(names)
    return ", ".join(names[:-1]) + " or " + names[-1] if len(names) > 1 else "".join(names)


def choice(name: str, value: Any, allowed: Sequence[str]) -> str:
    """`value` if it is one of `allowed` (strings), else qel-render's refusal."""
    if not isinstance(value, str):
        raise TypeError(f"{name} expects one of {', '.join(allowed)}, got {value!r}")
    if value not in allowed:
        raise ValueError(f"unknown {name} {value!r}; use {listed(allowed)}")
    return value
