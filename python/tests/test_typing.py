"""The package's type hints and the extension's stubs, as a type checker reads them from the
installed package: mypy --strict over the package and a user's program, and stubtest of the stubs
against the extension itself."""

import os
import subprocess
import sys

import qel

HERE = os.path.dirname(os.path.abspath(__file__))
# The package's own mypy settings (Pillow is untyped in Debian).
CONFIG = os.path.join(os.path.dirname(HERE), "pyproject.toml")


def _run(*args):
    done = subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True,
                          cwd=os.path.dirname(os.path.dirname(qel.__file__)))
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_package_and_a_users_program_pass_mypy_strict():
    assert os.path.exists(os.path.join(os.path.dirname(qel.__file__), "py.typed"))
    _run("mypy", "--config-file", CONFIG, "--strict", "--no-incremental", "-p", "qel")
    _run("mypy", "--config-file", CONFIG, "--strict", "--no-incremental", os.path.join(HERE, "typed_usage.py"))


def test_the_stubs_name_what_the_extension_has():
    _run("mypy.stubtest", "--mypy-config-file", CONFIG, "--allowlist", os.path.join(HERE, "stubtest_allowlist.txt"),
         "qel._qel")
