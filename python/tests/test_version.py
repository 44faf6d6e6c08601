"""The package carries the project's one version: the one qel-render of the
same build prints, and the one the top CMakeLists.txt sets."""

import os
import re
import subprocess

import qel
from conftest import QEL_RENDER, ROOT


def test_version_is_the_projects():
    first_line = subprocess.run([QEL_RENDER, "--version"], capture_output=True, text=True, check=True).stdout.split("\n")[0]
    assert first_line == f"qel-render {qel.__version__}"
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        assert re.search(r"project\(\S+\s+VERSION\s+(\S+)", f.read()).group(1) == qel.__version__
