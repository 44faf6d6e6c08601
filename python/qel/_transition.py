"""Transitions between two pictures, by the host library's rules."""

import numbers
from collections import namedtuple

from . import _inputs, _qel

PATTERNS = tuple(_qel.pattern_names())  # the record's option values 0 ... 3
EASES = ("linear", "in", "out", "in-out")

Effect = namedtuple("Effect", "index name parameters")
Effect.__doc__ = """An effect of the module: its index, its name and its parameters with their defaults."""

# What each kind of effect takes, with the defaults the library applies (None:
# the library draws one). depth, ease and elapsed apply to every effect.
_PARAMETERS = {
    "column_wipe": {"pattern": "blinds", "block_size": 16, "duration": 45},
    "row_wipe": {"pattern": "blinds", "block_size": 16, "duration": 45},
    "ordered_dissolve": {},  # 4 x 4 tiles, 16 steps over 45 time units, always
    "stride_dissolve": {"block_size": 8, "stride": None, "duration": 45},
    "mask_fade": {"mask": "linear", "spread": 256, "key": "FF00FF", "duration": 60},
    "unknown": {"block_size": 0, "duration": 0},
}
_WHO = {"pattern": "LRScroll and TBScroll", "stride": "RandomDot", "spread": "MaskFade", "mask": "MaskFade",
        "key": "MaskFade"}


def effects():
    """The module's effects, in index order, each an Effect(index, name, parameters).

    ``parameters`` maps each keyword argument the effect takes to its default.
    """
    return [Effect(i, name, dict(_PARAMETERS[_qel.effect_kind(name)])) for i, name in enumerate(_qel.effect_names())]


def _effect_index(effect):
    names = _qel.effect_names()
    offered = ", ".join(f"{i} {n}" for i, n in enumerate(names))
    if isinstance(effect, bool) or not isinstance(effect, (str, numbers.Integral)):
        raise TypeError(f"effect must be a name or an index; the module offers {offered}")
    index = _qel.find(effect if isinstance(effect, str) else str(int(effect)))
    if index < 0:
        raise ValueError(f"unknown effect {str(effect)!r}; the module offers {offered}")
    return index


class Transition:
    """A transition from one picture to another.

    effect:
        a name (any case) or index from effects().
    from_, to:
        the pictures: H x W x 3 (RGB) or H x W x 4 (RGBA) uint8 numpy arrays
        of any strides, Pillow images of any mode (alpha is dropped, not
        composited: a transparent pixel shows its colour), or paths of
        picture files (read as qel-render reads them: upright, alpha over
        black). TO of another size is fitted to FROM's (see fit).
    pattern:
        LRScroll, TBScroll: blinds, blinds-reverse, cascade, cascade-reverse.
    block_size, duration:
        band size of the wipes, tile size of RandomDot (at most 180); the
        transition's time units. 0 or None: the effect's default.
    stride:
        RandomDot: a prime of the stride table that does not divide
        block_size squared; None draws one.
    spread:
        MaskFade: 1 ... 32511 steps over which the pixels start (256).
    mask:
        MaskFade: a built-in mask name (masks()), an H x W uint8 array or a
        Pillow image (converted to grey); 0 fades first, 255 last.
    key:
        MaskFade: TO's colour left transparent, "RRGGBB" or 0xRRGGBB
        (FF00FF); where TO has it, the frame keeps FROM.
    depth:
        the frame layout the effect draws in: 16 (5-6-5), 24 or 32.
    ease:
        linear, in, out, in-out: shapes time, same total.
    elapsed:
        time units per frame, 0.001 ... 32767.
    fit, background:
        how a TO of another size is brought to FROM's, by qel-render's rule:
        contain (letterboxed on background, "RRGGBB"), cover or stretch;
        None refuses it.

    Iterating gives the forward sequence's frames, each a new H x W x 3
    uint8 array: FROM first, then the frame after each call, TO last. len()
    is that number of frames, and frame_at(i / (len(t) - 1)) is frame i for
    the wipes and the dissolves. Each iteration starts afresh.

    A forward MaskFade holds the module's one mask-fade state while its
    iteration lives, so a second one started meanwhile raises RuntimeError;
    finish or drop the first. frame_at is always safe, from any thread.
    Rendering releases the GIL.
    """

    def __init__(self, effect, from_, to, *, pattern=None, block_size=None, duration=None, stride=None,
                 spread=None, mask=None, key=None, depth=32, ease="linear", elapsed=1.0, fit="contain",
                 background="000000"):
        index = _effect_index(effect)
        name = _qel.effect_names()[index]
        kind = _qel.effect_kind(name)
        given = {"pattern": pattern, "stride": stride, "spread": spread, "mask": mask, "key": key}
        for arg, value in given.items():
            if value is not None and arg not in _PARAMETERS[kind]:
                raise ValueError(f"{arg} applies to {_WHO[arg]} only, not to {name}")

        option = 0
        block_size = 0 if block_size is None else _inputs.whole("block_size", block_size, -32768, 32767)
        duration = 0 if duration is None else _inputs.whole("duration", duration, -32768, 32767)
        if pattern is not None:
            option = PATTERNS.index(_inputs.choice("pattern", pattern, PATTERNS))
        if stride is not None:
            option = self._host(_qel.stride_option, _inputs.whole("stride", stride, 0, 65535), block_size)
        if spread is not None:
            option = self._host(_qel.spread_option, _inputs.whole("spread", spread, -100000, 100000))
        key_rgb = 0xFF00FF if key is None else _inputs.key_rgb(key)
        if isinstance(depth, bool) or depth not in (16, 24, 32):
            raise ValueError(f"depth must be 16, 24 or 32, got {depth!r}")
        ease = _inputs.choice("ease", ease, EASES)
        elapsed = _inputs.real("elapsed", elapsed, 0.001, 32767)

        frm = _inputs.picture(from_, "FROM")
        to = _inputs.picture(to, "TO")
        if to.shape != frm.shape:
            if fit is None:
                raise ValueError(f"TO is {to.shape[1]}x{to.shape[0]} but FROM is {frm.shape[1]}x{frm.shape[0]}")
            to = _qel.fitted(to, _inputs.choice("fit", fit, ("contain", "cover", "stretch")), frm.shape[1],
                             frm.shape[0], _inputs.key_rgb(background))
        grey = _inputs.grey("linear" if mask is None else mask, frm.shape[:2]) if kind == "mask_fade" else None

        self._name, self._depth = name, int(depth)
        self._core = self._host(_qel.Core, index, frm, to, grey, option, block_size, duration, int(depth), key_rgb,
                                ease, elapsed)

    @staticmethod
    def _host(function, *args):
        try:
            return function(*args)
        except ValueError as why:
            raise ValueError(_inputs.host_words(why)) from None

    @property
    def effect(self):
        """The effect's name."""
        return self._name

    @property
    def size(self):
        """(width, height) of the pictures and frames."""
        return self._core.width, self._core.height

    @property
    def depth(self):
        """The frame layout's bits per pixel."""
        return self._depth

    def __len__(self):
        return self._core.calls + 1

    def __iter__(self):
        return self._core.frames()

    def frame_at(self, t):
        """The frame at time t, 0 ... 1, as a new H x W x 3 uint8 array.

        Built from FROM and TO alone, in any order, from any thread: 0 is FROM,
        1 the last frame, and i / (len(self) - 1) the forward frame i for the
        wipes and dissolves (MaskFade's forward frames lag by one call in half
        of the rows; frame_at shows every row at t).
        """
        return self._core.frame_at(_inputs.real("t", t, 0, 1))

    def __repr__(self):
        w, h = self.size
        return f"<qel.Transition {self._name} {w}x{h} at {self._depth} bits, {len(self)} frames>"
