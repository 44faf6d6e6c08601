"""Builds the qel package through the project's CMake build: the extension
over the host library and the effect module QEL_EffectDLL.so beside it come
from the same targets, sources and flags (Release) as `cmake --preset native`
builds them; this file only runs CMake and puts what it made into the
package.

Everything comes from Debian's packages (cmake, ninja-build, g++,
python3-dev, pybind11-dev, python3-pybind11, python3-setuptools,
python3-wheel); nothing is fetched:

    /usr/bin/python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation --no-index ./python

The project's sources are found, in this order, in QEL_SOURCE_DIR, in
project/ beside this file (an sdist made by this file carries them there),
or in the folder above this one (a checkout). CMAKE_BUILD_PARALLEL_LEVEL or
QEL_JOBS bound the compile jobs; CMAKE_ARGS adds options to CMake's.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))
# What an sdist carries of the project besides this folder: the CMake build
# of the module and the host libraries the extension links.
PROJECT_PARTS = ["CMakeLists.txt", "LICENSE", "cmake", "include", "src", "tools", "examples"]
SDIST_PROJECT = "project"


def _is_project(folder):
    try:
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            return re.search(r"^project\(QEL_EffectDLL\b", f.read(), re.M) is not None
    except OSError:
        return False


def _project_root():
    given = os.environ.get("QEL_SOURCE_DIR")
    candidates = [given] if given else [os.path.join(HERE, SDIST_PROJECT), os.path.dirname(HERE)]
    for folder in candidates:
        if _is_project(folder):
            return os.path.abspath(folder)
    raise SystemExit(f"setup.py: the project's sources are not in {' or '.join(candidates)}; build from the "
                     "project's checkout or an sdist of it, or name the sources in QEL_SOURCE_DIR")


ROOT = _project_root()


def _version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(\S+\s+VERSION\s+(\S+)", f.read())
    return match.group(1) if match else "0"


class CMakeExtension(Extension):
    """The extension as a CMake target: setuptools compiles nothing itself."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class BuildWithCMake(build_ext):
    """Configures the project (Release, no tests) in the build folder and builds the
    package's target, which puts the extension and QEL_EffectDLL.so into the package."""

    def build_extension(self, ext):
        package_dir = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        self._forget_other_sources(build_dir)
        configure = ["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja",
                     "-DCMAKE_BUILD_TYPE=" + ("Debug" if self.debug else "Release"),
                     "-DQEL_BUILD_TESTS=OFF", "-DQEL_BUILD_TOOLS=ON", "-DQEL_BUILD_PYTHON=ON",
                     "-DQEL_PYTHON_REQUIRED=ON", "-DQEL_PYTHON_SOURCE_DIR=" + HERE,
                     "-DQEL_PYTHON_PACKAGE_DIR=" + package_dir, "-DPython_EXECUTABLE=" + sys.executable]
        configure += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        build = ["cmake", "--build", build_dir, "--target", ext.target]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or os.environ.get("QEL_JOBS") or self.parallel
        if jobs:
            build += ["-j", str(jobs)]
        for command in (configure, build):
            print(" ".join(shlex.quote(c) for c in command), flush=True)
            subprocess.run(command, check=True)

    @staticmethod
    def _forget_other_sources(build_dir):
        # A build folder configured from other sources (the tree moved) is
        # refused by CMake: start it afresh.
        cache = os.path.join(build_dir, "CMakeCache.txt")
        if not os.path.exists(cache):
            return
        with open(cache, encoding="utf-8", errors="replace") as f:
            home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", f.read(), re.M)
        if not home or os.path.realpath(home.group(1)) != os.path.realpath(ROOT):
            shutil.rmtree(build_dir)


class SdistWithProject(sdist):
    """An sdist that builds on its own: the project's parts the package is made
    from travel in project/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        for part in PROJECT_PARTS:
            source, dest = os.path.join(ROOT, part), os.path.join(base_dir, SDIST_PROJECT, part)
            if os.path.isdir(source):
                shutil.copytree(source, dest, ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
            else:
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                shutil.copy2(source, dest)


setup(
    version=_version(),
    packages=["qel"],
    # The extension's stubs and the marker that the package is typed.
    package_data={"qel": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("qel._qel", target="qel_python_package")],
    cmdclass={"build_ext": BuildWithCMake, "sdist": SdistWithProject},
    zip_safe=False,
)
