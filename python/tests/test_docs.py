"""docs/python.md runs as written: its Python blocks in order, in one
namespace, in a folder holding two photos; a text block right after a Python
block is what that block prints."""

import contextlib
import io
import os
import re

from PIL import Image

import qel
from conftest import ROOT

DOC = os.path.join(ROOT, "docs", "python.md")


def _blocks(text):
    """(code, expected output or None) for every python block."""
    found = list(re.finditer(r"```(\w+)\n(.*?)```", text, re.S))
    out = []
    for i, m in enumerate(found):
        if m.group(1) != "python":
            continue
        follows = found[i + 1] if i + 1 < len(found) else None
        adjacent = follows is not None and follows.group(1) == "text" and text[m.end():follows.start()].strip() == ""
        out.append((m.group(2), follows.group(2) if adjacent else None))
    return out


def test_examples_run_and_print_what_the_page_shows(tmp_path, monkeypatch):
    Image.fromarray(qel.builtin_picture("from", 320, 200)).save(tmp_path / "from.jpg", quality=92)
    Image.fromarray(qel.builtin_picture("to", 400, 250)).save(tmp_path / "to.jpg", quality=92)
    monkeypatch.chdir(tmp_path)
    with open(DOC, encoding="utf-8") as f:
        blocks = _blocks(f.read())
    assert len(blocks) >= 5
    namespace = {}
    for code, expected in blocks:
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            exec(compile(code, DOC, "exec"), namespace)
        if expected is not None:
            assert printed.getvalue() == expected, code
    for written in ("cascade.webp", "cascade.gif", "poster.png", "ripple.png", "strip.png"):
        with Image.open(tmp_path / written) as image:
            assert image.size in ((320, 200), (1280, 200))
