"""Shows: many pictures and clips into one video, on qel-render's own show engine."""

from __future__ import annotations

import dataclasses
import os
import re
from typing import Any, Dict, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _inputs, _qel

FITS = ("contain", "cover", "stretch")
MOTIONS = ("none", "in", "out", "pan", "auto")
_CHANGE_SETTINGS = ("effect", "transition", "pattern", "mask", "key", "ease", "block_size", "stride", "spread")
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
         motion_ease: str = "linear") -> ShowResult:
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
    quality:
        0 ... 100 for WebP, MP4 and WebM.
    audio:
        a sound file laid under the show (MP4, WebM), cut to its length and
        faded out over the last second.
    motion, zoom, motion_ease:
        how stills move while on screen: "none" (still), "in", "out", "pan"
        or "auto" (zooms in and out in turn, pans portraits and panoramas);
        how far a zoom goes (1 ... 8); the move's own ease.

    The same engine as qel-render's: the same arguments make the same file.
    """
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
    try:
        frames, written_size, changes, notes, written = _qel.show(*arguments)
    except ValueError as why:
        raise ValueError(_in_python_words(str(why))) from None
    return ShowResult(frames, written_size, changes, notes, written)
