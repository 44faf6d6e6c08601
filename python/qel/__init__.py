"""Picture transitions of QEL_EffectDLL for numpy arrays and Pillow images.

    import numpy as np, qel
    from PIL import Image

    t = qel.Transition("MaskFade", Image.open("a.jpg"), Image.open("b.jpg"), mask="radial")
    frames = [Image.fromarray(f) for f in t]          # FROM first, TO last
    Image.fromarray(t.frame_at(0.5)).save("middle.png")

    qel.show(["a.jpg", "b.png", "c.mp4"], "show.mp4", hold=2, transition=1, effects="random", seed=7)

qel.effects() lists the effects with their parameters and defaults. The
package is typed (py.typed): type checkers read its hints and the
extension's stubs. The
effects travel with the package (QEL_EffectDLL.so beside this file); the host
rules come from the same host library that qel-render uses.
"""

import os as _os

try:
    from . import _qel
except ImportError as _why:
    raise ImportError(f"qel: the extension is not built here ({_why}); install the package with pip, "
                      "or put the CMake build's python folder (build/native/python) on PYTHONPATH") from None

try:
    _qel.load(_os.path.join(_os.path.dirname(_os.path.abspath(__file__)), "QEL_EffectDLL.so"))
except RuntimeError as _why:
    raise ImportError(f"qel: {_why}") from None

# The project's version, compiled into the extension by the build.
__version__ = _qel.__version__

from ._transition import EASES, PATTERNS, Effect, Frame, Frames, Transition, effects, luma_map  # noqa: E402
from ._inputs import Mask, Picture, builtin_mask, builtin_picture, masks  # noqa: E402
from ._show import FITS, ShowResult, join, plan, read_show, show  # noqa: E402

__all__ = ["EASES", "FITS", "PATTERNS", "Effect", "Frame", "Frames", "Mask", "Picture", "ShowResult", "Transition",
           "builtin_mask", "builtin_picture", "effects", "join", "luma_map", "masks", "plan", "read_show", "show"]
