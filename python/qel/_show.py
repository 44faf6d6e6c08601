"""Shows: many pictures and clips into one video, on qel-render's own show engine."""

from __future__ import annotations

import dataclasses
import os
import re
from typing import Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _inputs, _qel

FITS = ("contain", "cover", "stretch")
MOTIONS = ("none", "in", "out", "pan", "auto")
_CHANGE_SETTINGS = ("effect", "transition", "pattern", "mask", "key", "ease", "block_size", "duration", "option", "stride",
                    "spread")
_MOVE_SETTINGS = ("motion", "zoom", "focus")
_VIDEO_OUTPUTS = (".mp4", ".webm")


# A show's item: a picture file or clip, a picture in memory, or either with
# its own settings.
ShowPicture = Union[str, "os.PathLike[str]", _inputs.Picture]
ShowItem = Union[ShowPicture, Tuple[ShowPicture, Mapping[str, Any]]]


@dataclasses.dataclass(frozen=True)
class ShowResult:
    """What qel.show wrote. Its fields also read by name, as from the dict it once was
    (result["frames"])."""

    frames: int  # frames written
    size: Tuple[int, int]  # (width, height) of the output
    effects: List[str]  # each change's effect, in order
    notes: List[str]  # what the user should know (an animation's first frame taken, say)
    bytes: int  # the output's size in bytes

    def __getitem__(self, field: str) -> Any:
        if field not in _RESULT_FIELDS:
            raise KeyError(field)
        return getattr(self, field)


_RESULT_FIELDS = frozenset(f.name for f in dataclasses.fields(ShowResult))


def _effect_list(effects: Union[str, Sequence[str], None]) -> str:
    """The show's effects as the engine takes them ("" each in turn, "random", or names joined by
    commas), each name checked here so that a refusal names the keyword."""
    if effects is None:
        return ""
    if isinstance(effects, str) and effects == "random":
        return effects
    names = effects.split(",") if isinstance(effects, str) else list(effects)
    offered = _qel.effect_names()
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"effects expects effect names, got {name!r}")
        if _qel.find(_inputs.text("effects: an effect name", name)) < 0:
            raise ValueError(f"effects: unknown effect {name!r}; use {_inputs.listed(offered)} (a name, a list of "
                             "them, or \"random\" alone)")
    return ",".join(names)


# The engine's messages are qel-render's, which name its options: here the
# keyword arguments of show() stand in their place.
_OPTION_WORDS = {"--transition": "transition", "--fps": "fps", "--hold": "hold", "--audio": "audio",
                 "--quality": "quality", "--seed": "seed", "-e": "effects"}


def _in_python_words(message: str) -> str:
    message = re.sub(r",? or lift the limit with --max-frames", "", message)
    return re.sub(r"(?<![\w-])(--[a-z][a-z-]*|-e)(?![\w-])",
                  lambda m: _OPTION_WORDS.get(m.group(1), m.group(1)), message)


def show(pictures: Sequence[ShowItem], output: Union[str, "os.PathLike[str]"], *, hold: float = 2.0,
         transition: float = 1.0, effects: Union[str, Sequence[str], None] = None, seed: Optional[int] = None,
         fit: str = "contain", background: Union[str, int] = "000000", size: Optional[Tuple[int, int]] = None,
         fps: Optional[float] = None, depth: int = 32, quality: Optional[int] = None,
         audio: Union[str, "os.PathLike[str]", None] = None, motion: str = "none", zoom: float = 1.15,
         motion_ease: str = "linear", lossless: bool = False, frames: Optional[Tuple[int, int]] = None,
         segment: Optional[Tuple[int, int]] = None,
         progress: Optional[Callable[[int, int], None]] = None) -> ShowResult:
    """Makes a show into `output` (.mp4, .webm, .gif, .webp, .y4m or frames%04d.png) and returns
    what was written: a ShowResult of frames, size, effects (each change's), notes, bytes.

    pictures:
        paths of pictures (PNG, JPEG, WebP, GIF) and clips (MP4, WebM, MKV, MOV,
        animated GIF and WebP), pictures as numpy arrays or Pillow images, or
        (picture, {settings}) pairs: hold, motion, zoom and focus ((x, y) in
        fractions of the picture) for the item, and effect, transition,
        pattern, mask, key, ease, block_size, stride, spread for the change
        after it.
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
    motion, zoom, motion_ease:
        how stills move while on screen: "none" (still), "in", "out", "pan"
        or "auto" (zooms in and out in turn, pans portraits and panoramas);
        how far a zoom goes (1 ... 8); the move's own ease.

    frames, segment:
        a part of the show, to be joined (join()): frames (first, end), end
        not included, or segment (k, n), the k-th (from 1) of n parts cut on
        key frames. Video alone, .mp4, .webm or .y4m; a show that draws at
        random needs a seed.
    progress:
        called with (done, total) after each frame.

    The same engine as qel-render's: the same arguments make the same file.
    """
    arguments = _arguments(pictures, output, hold, transition, effects, seed, fit, background, size, fps, depth,
                           quality, audio, motion, zoom, motion_ease)
    try:
        done = _qel.show(*arguments, frames=None if frames is None else _pair("frames", frames),
                         segment=None if segment is None else _pair("segment", segment),
                         lossless=bool(lossless), progress=progress)
    except ValueError as why:
        raise ValueError(_in_python_words(str(why))) from None
    return ShowResult(*done)


def plan(pictures: Sequence[ShowItem], output: Union[str, "os.PathLike[str]"], *, split: int = 0,
         **settings: Any) -> Dict[str, Any]:
    """The show's plan, no frame drawn and no picture read but the first (for its size, unless
    `size` is given): total_frames, fps, size, effects, items (each item's (first, end) frames),
    clip_seconds (each item's length if a clip, else 0), keyframe_interval, lead_in (the most
    frames a part after the first encodes before its own: lossy MP4's) and, for split > 0,
    parts: the show cut into at most that many (first, end) ranges on key frames, as
    segment=(k, split) renders them. `settings` as show()'s."""
    lossless = bool(settings.pop("lossless", False))
    try:
        return _qel.plan(*_arguments(pictures, output, **settings), split=_inputs.whole("split", split, 0, 1 << 20),
                         lossless=lossless)
    except ValueError as why:
        raise ValueError(_in_python_words(str(why))) from None


def join(parts: Sequence[Union[str, "os.PathLike[str]"]], pictures: Sequence[ShowItem],
         output: Union[str, "os.PathLike[str]"], *, lossless: bool = False, **settings: Any) -> ShowResult:
    """Joins the parts of a show (the files show(frames=...) or show(segment=...) wrote, in any
    order) into `output` by copying their video, with the show's sound (its clips' and `audio`)
    laid once under the whole. Each part is checked first: a part missing, doubled, of another
    show, or holding other frames than it says is refused before anything is written.
    `pictures` and `settings` as the parts were made with."""
    try:
        done = _qel.join(*_arguments(pictures, output, **settings),
                         parts=[_inputs.path("a part", p) for p in parts], lossless=bool(lossless))
    except ValueError as why:
        raise ValueError(_in_python_words(str(why))) from None
    return ShowResult(*done)


def read_show(path: Union[str, "os.PathLike[str]"]) -> List[Tuple[str, Dict[str, Any]]]:
    """A show file (one picture or clip a line, as qel-render --show reads it) as show()'s items:
    (path, {hold, the item's move and the settings of the change after it}), each path as the
    file's folder makes it."""
    return [(p, {**({} if h is None else {"hold": h}), **c})
            for p, h, c in _qel.read_show(_inputs.path("show file", path))]


def _pair(name: str, value: Any) -> Tuple[int, int]:
    if isinstance(value, (str, bytes)) or not isinstance(value, Sequence) or len(value) != 2:
        raise TypeError(f"{name} expects a pair of whole numbers, got {value!r}")
    return _inputs.whole(name, value[0], 0, 1 << 30), _inputs.whole(name, value[1], 0, 1 << 30)


def _arguments(pictures: Sequence[ShowItem], output: Union[str, "os.PathLike[str]"], hold: float = 2.0,
               transition: float = 1.0, effects: Union[str, Sequence[str], None] = None, seed: Optional[int] = None,
               fit: str = "contain", background: Union[str, int] = "000000", size: Optional[Tuple[int, int]] = None,
               fps: Optional[float] = None, depth: int = 32, quality: Optional[int] = None,
               audio: Union[str, "os.PathLike[str]", None] = None, motion: str = "none", zoom: float = 1.15,
               motion_ease: str = "linear") -> Tuple[Any, ...]:
    """show()'s arguments checked, in the order the extension takes them."""
    items: List[Tuple[Union[str, npt.NDArray[np.uint8]], Optional[float],
                      Dict[str, Union[str, int, float, Tuple[float, float]]]]] = []
    for entry in pictures:
        picture, given = (entry if isinstance(entry, tuple) else (entry, {}))
        settings = dict(given)
        item_hold = settings.pop("hold", None)
        unknown = set(settings) - set(_CHANGE_SETTINGS) - set(_MOVE_SETTINGS)
        if unknown:
            raise ValueError(f"unknown setting {sorted(unknown)[0]!r}; use hold, "
                             f"{', '.join(_MOVE_SETTINGS)} or {', '.join(_CHANGE_SETTINGS)}")
        change: Dict[str, Union[str, int, float, Tuple[float, float]]] = {}
        for k, v in settings.items():
            if k == "motion":
                change[k] = _inputs.choice("motion", v, MOTIONS)
            elif k == "zoom":
                change[k] = _inputs.real("zoom", v, 1, 8)
            elif k == "focus":
                fx, fy = v
                change[k] = (_inputs.real("focus x", fx, 0, 1), _inputs.real("focus y", fy, 0, 1))
            elif k == "transition":
                change[k] = _inputs.real("transition", v, 0.001, 3600)
            elif k in ("effect", "pattern", "mask", "key", "ease"):
                change[k] = _inputs.text(k, str(v))
            elif k == "option":
                change[k] = _inputs.whole(k, v, -32768, 32767)
            else:
                change[k] = _inputs.whole(k, v, 0, 65535)
        if item_hold is not None:
            item_hold = _inputs.real("hold", item_hold, 0, 3600)
        item: Union[str, npt.NDArray[np.uint8]]
        if isinstance(picture, (str, os.PathLike)):
            item = _inputs.path("a show's picture", picture)
        else:
            item = _inputs.rgb(picture, "a show's picture")
        items.append((item, item_hold, change))
    output_path = _inputs.path("output", output)
    if output_path == "-":
        raise ValueError("output '-' would be standard output, which has no name to tell the format by; name a file "
                         "(.mp4, .webm, .gif, .webp, .y4m or frames%04d.png)")
    audio_path = "" if audio is None else _inputs.path("audio", audio)
    if audio_path and not output_path.lower().endswith(_VIDEO_OUTPUTS):
        raise ValueError(f"audio needs a video output (.mp4 or .webm), not {output_path!r}")
    width, height = (0, 0) if size is None else _inputs.size("size", size, 8, 32767)
    arguments = (items, output_path, _inputs.real("hold", hold, 0, 3600),
                 _inputs.real("transition", transition, 0.001, 3600), _effect_list(effects),
                 None if seed is None else _inputs.whole("seed", seed, 0, 2**63 - 1),
                 _inputs.choice("fit", fit, FITS), _inputs.key_rgb(background, "background"), width, height,
                 None if fps is None else _inputs.real("fps", fps, 1, 120), depth,
                 None if quality is None else _inputs.whole("quality", quality, 0, 100), audio_path,
                 _inputs.choice("motion", motion, MOTIONS), _inputs.real("zoom", zoom, 1, 8),
                 _inputs.choice("motion_ease", motion_ease, _qel.ease_names()))
    return arguments
