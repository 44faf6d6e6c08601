"""Builds the qel package: the pybind11 extension over the host library, and
the effect module QEL_EffectDLL.so that travels inside the package.

Everything comes from Debian's packages (python3-dev, python3-pybind11,
python3-setuptools, python3-wheel, g++); nothing is fetched:

    /usr/bin/python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation --no-index ./python

The source lists are read from the project's CMake files, so that a file
added there is built here too, with the same flags as the CMake build.
"""

import os
import platform
import re
import shlex
import subprocess
import sysconfig
from concurrent.futures import ThreadPoolExecutor

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def _read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


def _cmake_list(relative, opening):
    """The file names listed after `opening` up to the closing parenthesis, as absolute paths."""
    text = _read(relative)
    match = re.search(re.escape(opening) + r"([^)]*)\)", text)
    if not match:
        raise RuntimeError(f"setup.py: no '{opening}' in {relative}; the source list moved")
    folder = os.path.join(ROOT, os.path.dirname(relative))
    return [os.path.join(folder, name) for name in match.group(1).split() if not name.startswith("#")]


def _cmake_object_libraries(relative):
    """The further object libraries of literal sources (add_library(NAME OBJECT a.cpp ...)), each
    with its instruction-set options (target_compile_options(NAME PRIVATE -m...)): {source: options}."""
    text = _read(relative)
    folder = os.path.join(ROOT, os.path.dirname(relative))
    out = {}
    for name, files in re.findall(r"add_library\(\s*(\w+)\s+OBJECT\s+([^)$]*)\)", text):
        options = re.search(r"target_compile_options\(\s*" + name + r"\s+PRIVATE\s+([^)]*)\)", text)
        flags = [o for o in options.group(1).split() if o.startswith("-m")] if options else []
        for f in files.split():
            out[os.path.join(folder, f)] = flags
    return out


def _is_x86():
    return platform.machine().lower() in ("x86_64", "amd64", "i386", "i486", "i586", "i686", "x86")


def _version():
    match = re.search(r"project\(\S+\s+VERSION\s+(\S+)", _read("CMakeLists.txt"))
    return match.group(1) if match else "0"


EFFECT_SOURCES = _cmake_list("src/CMakeLists.txt", "set(QEL_SOURCES")
# The wide rows (AVX2), compiled for their instruction set alone, exist on x86
# only, as in the CMake build.
EFFECT_FILE_OPTIONS = _cmake_object_libraries("src/CMakeLists.txt") if _is_x86() else {}
EFFECT_SOURCES += list(EFFECT_FILE_OPTIONS)
HOST_SOURCES = _cmake_list("tools/CMakeLists.txt", "add_library(qel_host STATIC")
# The host's wide pixel rows (AVX2, AVX-512), each compiled for its
# instruction set alone and chosen by CPUID at run time, on x86 only, as in
# the CMake build: the extension's compile takes one set of flags for all its
# sources, so these are built apart and linked in as objects.
HOST_FILE_OPTIONS = _cmake_object_libraries("tools/CMakeLists.txt") if _is_x86() else {}
# The picture codecs and the show engine with its outputs, for qel.show and
# pictures given by path: the same files qel-render links.
SHOW_SOURCES = (_cmake_list("tools/imageio/CMakeLists.txt", "add_library(qel_imageio STATIC") +
                _cmake_list("tools/output/CMakeLists.txt", "add_library(qel_output STATIC") +
                _cmake_list("tools/show/CMakeLists.txt", "add_library(qel_show STATIC"))
IMAGE_LIBRARIES = ["png", "jpeg", "webpmux", "webpdemux", "webp", "gif"]

# The library's constants that the host reads too (src/CMakeLists.txt's
# qel_shared_tables): on both include paths, and for the host no more of src/.
SHARED_TABLES = os.path.join(ROOT, "src", "shared")

# The flags of the CMake Release build of the module (cmake/flags.cmake,
# src/CMakeLists.txt): the progress clock must give the same bits.
EFFECT_COMPILE = ["-std=c++20", "-O3", "-DNDEBUG", "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden",
                  "-ffp-contract=off", "-fno-exceptions", "-fno-rtti", "-DQEL_BUILDING_LIBRARY",
                  "-I" + os.path.join(ROOT, "include"), "-I" + os.path.join(ROOT, "src"),
                  "-I" + SHARED_TABLES]
# The host's rows as the CMake build compiles qel_host (tools/CMakeLists.txt).
HOST_ROW_COMPILE = ["-std=c++20", "-O3", "-DNDEBUG", "-fPIC", "-fvisibility=hidden", "-ffp-contract=off",
                    "-I" + os.path.join(ROOT, "tools", "host"), "-I" + os.path.join(ROOT, "include")]
EFFECT_LINK = ["-shared", "-Wl,--version-script=" + os.path.join(ROOT, "src", "QEL_EffectDLL.map"),
               "-Wl,--as-needed", "-Wl,-z,defs", "-Wl,-z,now", "-static-libgcc", "-static-libstdc++"]


class BuildWithEffects(build_ext):
    """build_ext that also builds QEL_EffectDLL.so beside the extension."""

    def build_extensions(self):
        self._build_effect_module()
        self._build_host_rows()
        super().build_extensions()

    def _build_host_rows(self):
        if not HOST_FILE_OPTIONS:
            return
        cxx = shlex.split(os.environ.get("CXX") or sysconfig.get_config_var("CXX") or "g++")
        objects_dir = os.path.join(self.build_temp, "host_rows")
        os.makedirs(objects_dir, exist_ok=True)
        objects = []
        for source, flags in HOST_FILE_OPTIONS.items():
            obj = os.path.join(objects_dir, os.path.basename(source) + ".o")
            if self.force or not os.path.exists(obj) or os.path.getmtime(obj) < _newest_input(source):
                command = cxx + HOST_ROW_COMPILE + flags + ["-c", source, "-o", obj]
                print(" ".join(command))
                subprocess.run(command, check=True)
            objects.append(obj)
        for ext in self.extensions:
            ext.extra_objects = list(ext.extra_objects or []) + objects
            ext.define_macros = list(ext.define_macros or []) + [("QEL_HOST_WIDE_ROWS", None)]

    def _build_effect_module(self):
        cxx = shlex.split(os.environ.get("CXX") or sysconfig.get_config_var("CXX") or "g++")
        target = os.path.join(os.path.dirname(self.get_ext_fullpath("qel._qel")), "QEL_EffectDLL.so")
        objects_dir = os.path.join(self.build_temp, "effects")
        os.makedirs(objects_dir, exist_ok=True)
        os.makedirs(os.path.dirname(target), exist_ok=True)

        def compile_one(source):
            obj = os.path.join(objects_dir, os.path.relpath(source, ROOT).replace(os.sep, "_") + ".o")
            if self.force or not os.path.exists(obj) or os.path.getmtime(obj) < _newest_input(source):
                command = cxx + EFFECT_COMPILE + EFFECT_FILE_OPTIONS.get(source, []) + ["-c", source, "-o", obj]
                print(" ".join(command))
                subprocess.run(command, check=True)
            return obj

        with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
            objects = list(pool.map(compile_one, EFFECT_SOURCES))
        command = cxx + objects + EFFECT_LINK + ["-o", target]
        print(" ".join(command))
        subprocess.run(command, check=True)


def _headers(*folders):
    return [os.path.join(d, f) for top in folders for d, _, files in os.walk(os.path.join(ROOT, top))
            for f in files if f.endswith(".h")]


def _newest_input(source):
    # A source's own time and every header's: a header edit rebuilds all.
    return max(os.path.getmtime(p) for p in [source] + _headers("src", "include", "tools/host"))


ParallelCompile("NPY_NUM_BUILD_JOBS").install()

setup(
    version=_version(),
    packages=["qel"],
    # The extension's stubs and the marker that the package is typed.
    package_data={"qel": ["py.typed", "*.pyi"]},
    ext_modules=[
        Pybind11Extension(
            "qel._qel",
            # Relative to this folder: setuptools refuses absolute source paths.
            [os.path.relpath(p, HERE) for p in [os.path.join(HERE, "src", "qel_module.cpp")] + HOST_SOURCES + SHOW_SOURCES],
            include_dirs=[os.path.join(ROOT, "tools", d) for d in ("host", "imageio", "output", "show")] +
                         [os.path.join(ROOT, "include"), SHARED_TABLES, os.path.join(ROOT, "src")],
            # The host replays the library's float arithmetic: the same bits.
            extra_compile_args=["-ffp-contract=off"],
            depends=[os.path.relpath(p, HERE) for p in _headers("tools/host", "tools/imageio", "tools/output",
                                                                 "tools/show", "include", "src")],
            # qel.__version__: the project's version, as the CMake build sets it.
            define_macros=[("QEL_VERSION", '"%s"' % _version())],
            libraries=["dl", "pthread"] + IMAGE_LIBRARIES,
            cxx_std=20,
        )
    ],
    cmdclass={"build_ext": BuildWithEffects},
    zip_safe=False,
)
