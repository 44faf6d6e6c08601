"""Checking and converting what a user hands a Transition.

Errors say what qel-render says for the same mistake, with the option named
as a Python argument (``stride`` for ``--stride``).
"""

import numbers
import os
import operator

import numpy as np

from . import _qel

_MAX_SIDE = 32767


def masks():
    """The names of the built-in masks (for ``mask=``)."""
    return list(_qel.mask_names())


def builtin_picture(which, width, height):
    """A built-in picture, "from" or "to", as an H x W x 3 uint8 array.

    Colourful, with detail at every scale: the pair qel-render uses when it
    is given no pictures.
    """
    return _qel.builtin_picture(which, whole("width", width, 1, _MAX_SIDE), whole("height", height, 1, _MAX_SIDE))


def builtin_mask(name, width, height):
    """A built-in mask by name (see masks()) as an H x W uint8 array."""
    if name not in _qel.mask_names():
        raise ValueError(f"unknown mask {name!r}; use {_names(_qel.mask_names())}")
    return _qel.builtin_mask(name, whole("width", width, 1, _MAX_SIDE), whole("height", height, 1, _MAX_SIDE))


def host_words(error):
    """A host-library message as a Python argument error: "--stride 4 ..." reads "stride 4 ..."."""
    text = str(error)
    return text[2:] if text.startswith("--") else text


def whole(name, value, lo, hi):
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


def real(name, value, lo, hi):
    """`value` as a finite float in lo ... hi."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} expects a number, got {value!r}")
    number = float(value)
    if not lo <= number <= hi:  # NaN fails too
        raise ValueError(f"{name} must be {lo:g} ... {hi:g}, got {value!r}")
    return number


def key_rgb(key):
    """A colour key as 0xRRGGBB, from "RRGGBB" ("#RRGGBB", "0xRRGGBB") or an int."""
    if isinstance(key, str):
        digits = key[1:] if key.startswith("#") else key[2:] if key[:2].lower() == "0x" else key
        if len(digits) == 6 and all(c in "0123456789abcdefABCDEF" for c in digits):
            return int(digits, 16)
        raise ValueError(f"key expects a colour as RRGGBB (six hex digits), got {key!r}")
    return whole("key", key, 0, 0xFFFFFF)


def _is_image(value):
    # Pillow is optional: only a program that made an image has it loaded.
    try:
        from PIL import Image
    except ImportError:
        return False
    return isinstance(value, Image.Image)


def _size(shape):
    return f"{shape[1]}x{shape[0]}"


def _array(value, role, what):
    if not isinstance(value, np.ndarray):
        raise TypeError(f"{role} must be {what}, got {type(value).__name__}")
    if value.dtype != np.uint8:
        raise TypeError(f"{role} must be a uint8 array, got {value.dtype}")
    return value


def _eight_bit(image):
    """A Pillow image in an 8-bit mode: Pillow's own convert() clips 16-bit
    grey (modes I;16* and I, as 16-bit PNGs open) to 0 ... 255 instead of
    scaling it, which turns nearly every pixel white."""
    if image.mode.startswith("I;16") or image.mode == "I":
        from PIL import Image

        wide = np.asarray(image).astype(np.int64)
        return Image.fromarray((np.clip(wide, 0, 65535) >> 8).astype(np.uint8), "L")
    return image


def rgb(picture, role):
    """A picture as a C-contiguous H x W x 3 uint8 array.

    Takes H x W x 3 (RGB) or H x W x 4 (RGBA; alpha is dropped) uint8 arrays
    of any strides, and Pillow images of any mode (converted to RGB; 16-bit
    grey scaled to 8 bits).
    """
    if _is_image(picture):
        picture = _eight_bit(picture)
        picture = np.asarray(picture if picture.mode == "RGB" else picture.convert("RGB"))
    a = _array(picture, role, "an H x W x 3 or H x W x 4 uint8 array or a Pillow image")
    if a.ndim != 3 or a.shape[2] not in (3, 4):
        raise ValueError(f"{role} must be H x W x 3 (RGB) or H x W x 4 (RGBA), got shape {a.shape}")
    if not (1 <= a.shape[0] <= _MAX_SIDE and 1 <= a.shape[1] <= _MAX_SIDE):
        raise ValueError(f"pictures must be 1 ... {_MAX_SIDE} pixels wide and high; {role} is {_size(a.shape)}")
    return np.ascontiguousarray(a[:, :, :3])


def picture(picture, role):
    """A picture from a path (read as qel-render reads it) or as rgb() takes it."""
    if isinstance(picture, (str, os.PathLike)):
        return _qel.load_picture(os.fspath(picture), role)[0]
    return rgb(picture, role)


def grey(mask, shape):
    """A mask as a built-in name or a C-contiguous grey array of `shape` (H, W)."""
    if isinstance(mask, str):
        if mask not in _qel.mask_names():
            raise ValueError(f"unknown mask {mask!r}; use {_names(_qel.mask_names())}, a grey array or a Pillow image")
        return mask
    if _is_image(mask):
        mask = _eight_bit(mask)
        mask = np.asarray(mask if mask.mode == "L" else mask.convert("L"))
    a = _array(mask, "the mask", "a mask name, an H x W uint8 array or a Pillow image")
    if a.ndim != 2:
        raise ValueError(f"the mask must be an H x W grey array, got shape {a.shape}")
    if a.shape != shape:
        raise ValueError(f"the mask is {_size(a.shape)} but FROM is {_size(shape)}")
    return np.ascontiguousarray(a)


def _names(names):
    names = list(names)
    return ", ".join(names[:-1]) + " or " + names[-1] if len(names) > 1 else "".join(names)


def choice(name, value, allowed):
    """`value` if it is one of `allowed` (strings), else qel-render's refusal."""
    if not isinstance(value, str):
        raise TypeError(f"{name} expects one of {', '.join(allowed)}, got {value!r}")
    if value not in allowed:
        raise ValueError(f"unknown {name} {value!r}; use {_names(allowed)}")
    return value
