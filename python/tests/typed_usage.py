"""A user's program as a type checker sees it (test_typing.py runs mypy --strict over it)."""

from typing import List, Tuple

import numpy as np
import numpy.typing as npt

import qel


def poster(picture: npt.NDArray[np.uint8]) -> List[qel.Frame]:
    mask: qel.Mask = "radial"
    t = qel.Transition("MaskFade", picture, picture[::-1], mask=mask, spread=64, ease=qel.EASES[-1])
    frames: List[qel.Frame] = [t.frame_at(x / 4) for x in range(5)]
    with t.frames() as run:
        frames.append(next(run))
    names: List[str] = [e.name for e in qel.effects() if "pattern" in e.parameters]
    width, height = t.size
    return frames + [qel.builtin_mask(qel.masks()[0], width, height)[..., None].repeat(3, axis=2)] * len(names)


def slideshow(paths: List[str]) -> Tuple[int, Tuple[int, int], List[str]]:
    done: qel.ShowResult = qel.show(paths, "show.mp4", effects=["LRScroll", "MaskFade"], size=(1280, 720))
    frames: int = done.frames
    return frames, done.size, done.effects + done.notes
