"""Shows: many pictures and clips into one video, on qel-render's own show engine."""

from __future__ import annotations

import os
from typing import Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _inputs, _qel

FITS = ("contain", "cover", "stretch")
_CHANGE_SETTINGS = ("effect", "transition", "pattern", "mask", "key", "ease", "block_size", "duration", "option", "stride",
                    "spread")


# A show's item: a picture file or clip, a picture in memory, or either with
# its own settings.
ShowPicture = Union[str, "os.PathLike[str]", _inputs.Picture]
ShowItem = Union[ShowPicture, Tuple[ShowPicture, Mapping[str, Any]]]


def show(pictures: Sequence[ShowItem], output: Union[str, "os.PathLike[str]"], *, hold: float = 2.0,
         transition: float = 1.0, effects: Union[str, Sequence[str], None] = None, seed: Optional[int] = None,
         fit: str = "contain", background: Union[str, int] = "000000", size: Optional[Tuple[int, int]] = None,
         fps: Optional[float] = None, depth: int = 32, quality: Optional[int] = None,
         audio: Union[str, "os.PathLike[str]", None] = None, lossless: bool = False,
         frames: Optional[Tuple[int, int]] = None, segment: Optional[Tuple[int, int]] = None,
         progress: Optional[Callable[[int, int], None]] = None) -> Dict[str, Any]:
    """Makes a show into `output` (.mp4, .webm, .gif, .webp, .y4m or frames%04d.png) and returns
    a dict of what was written: frames, size, effects (each change's), notes, bytes, and the
    show's total_frames, fps and items (each item's (first, end) frames).

    pictures:
        paths of pictures (PNG, JPEG, WebP, GIF) and clips (MP4, WebM, MKV, MOV,
        animated GIF and WebP), pictures as numpy arrays or Pillow images, or
        (picture, {settings}) pairs: hold for the item,
        and effect, transition, pattern, mask, key, ease, block_size, duration,
        option, stride, spread for the change after it.
    hold, transition:
        seconds each picture is shown alone, and of each change. Two clips of
        a and b seconds with a change of T make a + b - T.
    effects:
        None (each effect in turn), a list of names, or "random" (drawn, the
        same for the same seed).
    fit, background:
        contain (letterboxed on background, "RRGGBB"), cover or stretch.
    size:
        (width, height) of the output; None: the first item's.
    fps:
        frames a second; None: the first video clip's, or 30.
    quality, lossless:
        0 ... 100 for WebP, MP4 and WebM; or lossless MP4 (x264 at qp 0) and WebM.
    audio:
        a sound file laid under the show (MP4, WebM), cut to its length and
        faded out over the last second.
    frames, segment:
        a part of the show to be joined (see join()): frames (first, end), end
        not included, or segment (k, n), the k-th (from 1) of n parts cut on
        key frames. Video alone, .mp4, .webm or .y4m; a show that draws at
        random needs a seed.
    progress:
        called with (done, total) after each frame.

    The same engine as qel-render's: the same arguments make the same file.
    """
    return _qel.show(*_arguments(pictures, output, hold, transition, effects, seed, fit, background, size, fps, depth,
                                 quality, audio),
                     frames=None if frames is None else _range("frames", frames),
                     segment=None if segment is None else _range("segment", segment), lossless=bool(lossless),
                     progress=progress)


def plan(pictures: Sequence[ShowItem], output: Union[str, "os.PathLike[str]"], *, split: int = 0,
         **settings: Any) -> Dict[str, Any]:
    """The show's plan without a frame drawn or a picture beyond the first read: total_frames,
    fps, size, effects, items (each item's (first, end) frames) and, for split > 0, parts: the
    show cut into at most that many (first, end) ranges on key frames, as segment=(k, split)
    renders them. `settings` as for show()."""
    args = _arguments(pictures, output, **_show_settings(settings))
    return _qel.show(*args, plan=True, split=_inputs.whole("split", split, 0, 1 << 20))


def join(parts: Sequence[Union[str, "os.PathLike[str]"]], pictures: Sequence[ShowItem],
         output: Union[str, "os.PathLike[str]"], **settings: Any) -> Dict[str, Any]:
    """Joins the parts of the show (files that show(frames=...) or show(segment=...) wrote, in
    any order) into `output` by copying their video, with the show's sound (its clips' and
    `audio`) laid once under the whole. Each part is checked first: a part missing, doubled, of
    another show, or holding other than its frames is refused before anything is written.
    `pictures` and `settings` as the parts were made with."""
    args = _arguments(pictures, output, **_show_settings(settings))
    return _qel.show(*args, join=[os.fspath(p) for p in parts], lossless=bool(settings.get("lossless", False)))


def read_show(path: Union[str, "os.PathLike[str]"]) -> List[Tuple[str, Dict[str, Any]]]:
    """A show file (one picture or clip a line, as qel-render --show reads it) as show()'s items:
    (path, {hold, and the settings of the change after it}), each path as the file's folder makes it."""
    return [(p, {**({} if h is None else {"hold": h}), **c}) for p, h, c in _qel.read_show(os.fspath(path))]


_SETTINGS = ("hold", "transition", "effects", "seed", "fit", "background", "size", "fps", "depth", "quality", "audio")


def _show_settings(settings: Mapping[str, Any]) -> Dict[str, Any]:
    unknown = set(settings) - set(_SETTINGS) - {"lossless"}
    if unknown:
        raise TypeError(f"unknown show setting {sorted(unknown)[0]!r}")
    return {k: v for k, v in settings.items() if k != "lossless"}


def _range(name: str, value: Tuple[int, int]) -> Tuple[int, int]:
    if not isinstance(value, tuple) or len(value) != 2:
        raise TypeError(f"{name} must be a pair of whole numbers")
    return (_inputs.whole(name, value[0], 0, 1 << 30), _inputs.whole(name, value[1], 0, 1 << 30))


def _arguments(pictures: Sequence[ShowItem], output: Union[str, "os.PathLike[str]"], hold: float = 2.0,
               transition: float = 1.0, effects: Union[str, Sequence[str], None] = None, seed: Optional[int] = None,
               fit: str = "contain", background: Union[str, int] = "000000", size: Optional[Tuple[int, int]] = None,
               fps: Optional[float] = None, depth: int = 32, quality: Optional[int] = None,
               audio: Union[str, "os.PathLike[str]", None] = None) -> Tuple[Any, ...]:
    """show()'s arguments checked, in the order the extension takes them."""
    items: List[Tuple[Union[str, npt.NDArray[np.uint8]], Optional[float], Dict[str, Union[str, int, float]]]] = []
    for entry in pictures:
        path, given = (entry if isinstance(entry, tuple) else (entry, {}))
        settings = dict(given)
        item_hold = settings.pop("hold", None)
        unknown = set(settings) - set(_CHANGE_SETTINGS)
        if unknown:
            raise ValueError(f"unknown setting {sorted(unknown)[0]!r}; use hold or {', '.join(_CHANGE_SETTINGS)}")
        change: Dict[str, Union[str, int, float]] = {}
        for k, v in settings.items():
            if k == "transition":
                change[k] = _inputs.real("transition", v, 0.001, 3600)
            elif k in ("effect", "pattern", "mask", "key", "ease"):
                change[k] = str(v)
            elif k == "option":
                change[k] = _inputs.whole(k, v, -32768, 32767)
            else:
                change[k] = _inputs.whole(k, v, 0, 65535)
        if item_hold is not None:
            item_hold = _inputs.real("hold", item_hold, 0, 3600)
        picture: Union[str, npt.NDArray[np.uint8]]
        if isinstance(path, (str, os.PathLike)):
            picture = os.fspath(path)
        else:
            picture = _inputs.rgb(path, "a show's picture")
        items.append((picture, item_hold, change))
    effect_list = "" if effects is None else effects if isinstance(effects, str) else ",".join(effects)
    width, height = (0, 0) if size is None else (_inputs.whole("width", size[0], 8, 32767),
                                                 _inputs.whole("height", size[1], 8, 32767))
    return (items, os.fspath(output), _inputs.real("hold", hold, 0, 3600),
            _inputs.real("transition", transition, 0.001, 3600), effect_list,
            None if seed is None else _inputs.whole("seed", seed, 0, 2**63 - 1),
            _inputs.choice("fit", fit, FITS), _inputs.key_rgb(background), width, height,
            None if fps is None else _inputs.real("fps", fps, 1, 120), depth,
            None if quality is None else _inputs.whole("quality", quality, 0, 100),
            "" if audio is None else os.fspath(audio))
