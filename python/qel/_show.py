"""Shows: many pictures and clips into one video, on qel-render's own show engine."""

import os

from . import _inputs, _qel

FITS = ("contain", "cover", "stretch")
_CHANGE_SETTINGS = ("effect", "transition", "pattern", "mask", "key", "ease", "block_size", "stride", "spread")


def show(pictures, output, *, hold=2.0, transition=1.0, effects=None, seed=None, fit="contain", background="000000",
         size=None, fps=None, depth=32, quality=None, audio=None):
    """Makes a show into `output` (.mp4, .webm, .gif, .webp, .y4m or frames%04d.png) and returns
    a dict of what was written: frames, size, effects (each change's), notes, bytes.

    pictures:
        paths of pictures (PNG, JPEG, WebP, GIF) and clips (MP4, WebM, MKV, MOV,
        animated GIF and WebP), pictures as numpy arrays or Pillow images, or
        (picture, {settings}) pairs: hold for the item,
        and effect, transition, pattern, mask, key, ease, block_size, stride,
        spread for the change after it.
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

    The same engine as qel-render's: the same arguments make the same file.
    """
    items = []
    for entry in pictures:
        path, settings = (entry if isinstance(entry, tuple) else (entry, {}))
        settings = dict(settings)
        item_hold = settings.pop("hold", None)
        unknown = set(settings) - set(_CHANGE_SETTINGS)
        if unknown:
            raise ValueError(f"unknown setting {sorted(unknown)[0]!r}; use hold or {', '.join(_CHANGE_SETTINGS)}")
        change = {k: (v if k in ("transition",) else str(v) if k in ("effect", "pattern", "mask", "key", "ease") else
                      _inputs.whole(k, v, 0, 65535)) for k, v in settings.items()}
        if item_hold is not None:
            item_hold = _inputs.real("hold", item_hold, 0, 3600)
        picture = os.fspath(path) if isinstance(path, (str, os.PathLike)) else _inputs.rgb(path, "a show's picture")
        items.append((picture, item_hold, change))
    if effects is None:
        effects = ""
    elif not isinstance(effects, str):
        effects = ",".join(effects)
    width, height = (0, 0) if size is None else (_inputs.whole("width", size[0], 8, 32767),
                                                 _inputs.whole("height", size[1], 8, 32767))
    return _qel.show(items, os.fspath(output), _inputs.real("hold", hold, 0, 3600),
                     _inputs.real("transition", transition, 0.001, 3600), effects,
                     None if seed is None else _inputs.whole("seed", seed, 0, 2**63 - 1),
                     _inputs.choice("fit", fit, FITS), _inputs.key_rgb(background), width, height,
                     None if fps is None else _inputs.real("fps", fps, 1, 120), depth,
                     None if quality is None else _inputs.whole("quality", quality, 0, 100),
                     "" if audio is None else os.fspath(audio))
