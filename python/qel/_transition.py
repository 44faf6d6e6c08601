"""Transitions between two pictures, by the host library's rules."""

from __future__ import annotations

import os
import numbers
from types import TracebackType
from typing import Any, Dict, Iterator, List, NamedTuple, Optional, Tuple, Type, Union

import numpy as np
import numpy.typing as npt

from . import _inputs, _qel
from ._inputs import Mask, Picture

Frame = npt.NDArray[Any]  # uint8, or uint16 for a 16-bit frame in its native layout

PATTERNS = tuple(_qel.pattern_names())  # the record's option values 0 ... 3
EASES = tuple(_qel.ease_names())



class Effect(NamedTuple):
    """An effect of the module: its index, its name and its parameters with their defaults."""

    index: int  # type: ignore[assignment]  # a field, as it always was, over tuple.index
    name: str
    parameters: Dict[str, Union[int, str, None]]


def _parameters(name: str) -> Dict[str, Union[int, str, None]]:
    """The keyword arguments effect `name` takes, with the host's defaults (None: the library draws
    one). depth, ease and elapsed apply to every effect."""
    return {word.replace("-", "_"): default for word, default in _qel.effect_parameters(name)}


def _takers(argument: str) -> str:
    """The module's effects that take `argument`, as "A and B"."""
    names = [n for n in _qel.effect_names() if argument in _parameters(n)]
    return " and ".join(names)


def effects() -> List[Effect]:
    """The module's effects, in index order, each an Effect(index, name, parameters).

    ``parameters`` maps each keyword argument the effect takes to its default.
    """
    return [Effect(i, name, _parameters(name)) for i, name in enumerate(_qel.effect_names())]


def _native(layout: str) -> bool:
    return _inputs.choice("layout", layout, ("rgb", "native")) == "native"


def _effect_index(effect: Union[str, int]) -> int:
    names = _qel.effect_names()
    offered = ", ".join(f"{i} {n}" for i, n in enumerate(names))
    if isinstance(effect, bool) or not isinstance(effect, (str, numbers.Integral)):
        raise TypeError(f"effect must be a name or an index; the module offers {offered}")
    index = _qel.find(effect if isinstance(effect, str) else str(int(effect)))
    if index < 0:
        raise ValueError(f"unknown effect {str(effect)!r}; the module offers {offered}")
    return index


class Frames(Iterator[Frame]):
    """One forward run of a Transition: an iterator of its frames and a context manager.

    A MaskFade run holds the module's one mask-fade state from its first
    frame until its last frame is out, close() is called, or the with block
    that opened it ends; closing ends the run.
    """

    def __init__(self, frames: _qel.Frames) -> None:
        self._frames = frames

    def __iter__(self) -> Frames:
        return self

    def __next__(self) -> Frame:
        return self._frames.__next__()

    def close(self) -> None:
        """Ends the run at once, letting go of what it holds; later next() raises StopIteration."""
        self._frames.close()

    def __enter__(self) -> Frames:
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()


class Transition:
    """A transition from one picture to another.

    effect:
        a name (any case) or index from effects(), which also gives each
        effect's parameters with their defaults.
    from_, to:
        the pictures: H x W x 3 (RGB) or H x W x 4 (RGBA) uint8 numpy arrays
        of any strides, Pillow images of any mode, or paths of picture files
        (read as qel-render reads them: upright). Alpha, in any of the three,
        is laid over black: a transparent pixel is black. TO of another size
        is fitted to FROM's (see fit).
    pattern:
        LRScroll, TBScroll: one of PATTERNS.
    block_size, duration:
        band size of the wipes, tile size of RandomDot (at most 180); the
        transition's time units. 0 or None: the effect's default.
    stride:
        RandomDot: a prime of the stride table that does not divide
        block_size squared; None draws one.
    spread:
        MaskFade: 1 ... 32511 steps over which the pixels start.
    mask:
        MaskFade: a built-in mask name (masks()), an H x W uint8 array or a
        Pillow image (converted to grey, alpha laid over black as in a mask
        file); 0 fades first, 255 last.
    key:
        MaskFade: TO's colour left transparent, "RRGGBB" or 0xRRGGBB;
        where TO has it, the frame keeps FROM.
    depth:
        the frame layout the effect draws in: 16 (5-6-5), 24 or 32.
    ease:
        one of EASES: shapes time, same total.
    elapsed:
        time units per frame, 0.001 ... 32767.
    fit, background:
        how a TO of another size is brought to FROM's, by qel-render's rule:
        contain (letterboxed on background, "RRGGBB"), cover or stretch;
        None refuses it.

    Iterating (or frames()) gives the forward sequence's frames, each a new
    H x W x 3 uint8 array: FROM first, then the frame after each call, TO
    last. len() is that number of frames, and frame_at(i / (len(t) - 1)) is
    frame i for the wipes and the dissolves. Each iteration starts afresh.

    MaskFade keeps state in the effect module, one for all its transitions:
    a forward MaskFade run holds it from its first frame until its frames
    end or are closed, and another forward MaskFade started meanwhile raises
    RuntimeError. Stopping early, close the run, best with a with block::

        with t.frames() as frames:
            first = next(frames)      # held here
        # let go here, whatever happened in the block

    frame_at never holds it and is always safe, from any thread.
    Rendering releases the GIL.
    """

    def __init__(self, effect: Union[str, int], from_: Union[Picture, str, "os.PathLike[str]"],
                 to: Union[Picture, str, "os.PathLike[str]"], *, pattern: Optional[str] = None,
                 block_size: Optional[int] = None, duration: Optional[int] = None, stride: Optional[int] = None,
                 spread: Optional[int] = None, mask: Optional[Mask] = None, key: Union[str, int, None] = None,
                 depth: int = 32, ease: str = EASES[0], elapsed: float = 1.0, fit: Optional[str] = "contain",
                 background: Union[str, int] = "000000") -> None:
        index = _effect_index(effect)
        name = _qel.effect_names()[index]
        taken = _parameters(name)
        given = {"pattern": pattern, "stride": stride, "spread": spread, "mask": mask, "key": key}
        for arg, value in given.items():
            if value is not None and arg not in taken:
                raise ValueError(f"{arg} applies to {_takers(arg)} only, not to {name}")

        option = 0
        block_size = 0 if block_size is None else _inputs.whole("block_size", block_size, -32768, 32767)
        duration = 0 if duration is None else _inputs.whole("duration", duration, -32768, 32767)
        if pattern is not None:
            option = PATTERNS.index(_inputs.choice("pattern", pattern, PATTERNS))
        if stride is not None:
            option = self._host("stride", _qel.stride_option, _inputs.whole("stride", stride, 0, 65535), block_size)
        if spread is not None:
            option = self._host("spread", _qel.spread_option, _inputs.whole("spread", spread, -100000, 100000))
        key_rgb = _inputs.key_rgb(str(taken["key"]) if key is None else key) if "key" in taken else 0
        if isinstance(depth, bool) or depth not in (16, 24, 32):
            raise ValueError(f"depth must be 16, 24 or 32, got {depth!r}")
        ease = _inputs.choice("ease", ease, EASES)
        elapsed = _inputs.real("elapsed", elapsed, 0.001, 32767)

        frm = _inputs.picture(from_, "FROM")
        to_rgb = _inputs.picture(to, "TO")
        if to_rgb.shape != frm.shape:
            if fit is None:
                raise ValueError(f"TO is {to_rgb.shape[1]}x{to_rgb.shape[0]} but FROM is {frm.shape[1]}x{frm.shape[0]}")
            to_rgb = _qel.fitted(to_rgb, _inputs.choice("fit", fit, ("contain", "cover", "stretch")), frm.shape[1],
                             frm.shape[0], _inputs.key_rgb(background, "background"))
        grey = _inputs.grey(str(taken["mask"]) if mask is None else mask, frm.shape[:2]) if "mask" in taken else None

        self._name, self._depth = name, int(depth)
        self._core: _qel.Core = _qel.Core(index, frm, to_rgb, grey, option, block_size, duration, int(depth), key_rgb,
                                          ease, elapsed)

    @staticmethod
    def _host(keyword: str, function: Any, *args: Any) -> Any:
        """Calls the host library about one argument: its message, in its own words, follows the keyword."""
        try:
            return function(*args)
        except ValueError as why:
            raise ValueError(f"{keyword}: {why}") from None

    @property
    def effect(self) -> str:
        """The effect's name."""
        return self._name

    @property
    def size(self) -> Tuple[int, int]:
        """(width, height) of the pictures and frames."""
        return self._core.width, self._core.height

    @property
    def depth(self) -> int:
        """The frame layout's bits per pixel."""
        return self._depth

    def __len__(self) -> int:
        return self._core.calls + 1

    def __iter__(self) -> Frames:
        return self.frames()

    def frames(self, *, out: Optional[npt.NDArray[Any]] = None, layout: str = "rgb") -> Frames:
        """A new forward run of the frames, FROM first, TO last, each frame in `layout`; see Frames.

        layout "rgb" gives H x W x 3 uint8 arrays; "native" the frame as the
        effect drew it, unconverted: H x W x 4 uint8 B, G, R, X (X 0) at 32
        bits, H x W x 3 uint8 B, G, R at 24, H x W uint16 5-6-5 at 16. With
        `out`, a writable C-contiguous array of that shape and type, every
        frame is written into it and the run gives `out` itself.
        """
        return Frames(self._core.frames(out, _native(layout)))

    def frame_at(self, t: float, *, out: Optional[npt.NDArray[Any]] = None, layout: str = "rgb") -> Frame:
        """The frame at time t, 0 ... 1, in `layout` (as for frames()).

        Built from FROM and TO alone, in any order, from any thread: 0 is FROM,
        1 the last frame, and i / (len(self) - 1) the forward frame i for the
        wipes and dissolves (MaskFade's forward frames lag by one call in half
        of the rows; frame_at shows every row at t). The result is a new array,
        or `out` written over; a new "native" array is the frame itself, with
        the frame's row stride (rows of 24- and 16-bit frames are padded to 4
        bytes).
        """
        return self._core.frame_at(_inputs.real("t", t, 0, 1), out, _native(layout))

    def __repr__(self) -> str:
        w, h = self.size
        return f"<qel.Transition {self._name} {w}x{h} at {self._depth} bits, {len(self)} frames>"


def luma_map(effect: Union[str, int], width: int, height: int, *, pattern: Optional[str] = None,
             block_size: Optional[int] = None, stride: Optional[int] = None, mask: Optional[Mask] = None,
             bits: int = 16) -> npt.NDArray[Any]:
    """The effect as a grey map of when each pixel changes, H x W, for the luma wipes of video editors.

    Each pixel of a wipe or dissolve holds the moment of the step k of N at
    which it turns, ceil(k * 65536 / N) at most 65535 (uint16), or with
    bits=8 ceil(value / 256) (uint8): the rule of ``qel-render --luma``.
    RandomDot without a stride takes the host's stride for its tile, so the
    map is the same every time. MaskFade's map is its mask (a built-in name
    or a grey picture), widened to 16 bits.
    """
    index = _effect_index(effect)
    name = _qel.effect_names()[index]
    taken = _parameters(name)
    given = {"pattern": pattern, "stride": stride, "mask": mask}
    for arg, value in given.items():
        if value is not None and arg not in taken:
            raise ValueError(f"{arg} applies to {_takers(arg)} only, not to {name}")
    if isinstance(bits, bool) or bits not in (8, 16):
        raise ValueError(f"bits must be 8 or 16, got {bits!r}")
    width = _inputs.whole("width", width, 1, 32767)
    height = _inputs.whole("height", height, 1, 32767)
    if "mask" in taken:
        grey = _inputs.grey(str(taken["mask"]) if mask is None else mask, (height, width))
        if isinstance(grey, str):
            grey = _qel.builtin_mask(grey, width, height)
        values: npt.NDArray[np.uint16] = (grey.astype(np.uint16) * 257).astype(np.uint16)
    else:
        option = 0
        block = 0 if block_size is None else _inputs.whole("block_size", block_size, -32768, 32767)
        if pattern is not None:
            option = PATTERNS.index(_inputs.choice("pattern", pattern, PATTERNS))
        if stride is not None:
            option = Transition._host("stride", _qel.stride_option, _inputs.whole("stride", stride, 0, 65535), block)
        values, _ = _qel.luma_map(index, option, block, width, height)
    if bits == 8:
        return np.minimum((values.astype(np.uint32) + 255) >> 8, 255).astype(np.uint8)
    return values
