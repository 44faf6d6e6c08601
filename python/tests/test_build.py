"""An installed package (a wheel, pip's install of python/) holds the very code the CMake build
makes: setup.py runs that build, so the extension's and the effect module's machine code match
the native build's byte for byte. A package compiled apart, with other flags or sources, differs."""

import os
import struct

import pytest

import qel
from conftest import ROOT

BUILD_PACKAGE = os.path.join(ROOT, "build", "native", "python", "qel")


def _text(path):
    """The bytes of an ELF64 file's .text section."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"\x7fELF" and data[4] == 2, f"{path}: not a 64-bit ELF file"
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def section(i):
        name, _, _, _, offset, size = struct.unpack_from("<IIQQQQ", data, shoff + i * shentsize)
        return name, offset, size

    _, names_at, _ = section(shstrndx)
    for i in range(shnum):
        name, offset, size = section(i)
        if data[names_at + name:data.index(b"\0", names_at + name)] == b".text":
            return data[offset:offset + size]
    raise AssertionError(f"{path}: no .text section")


def test_the_installed_package_is_the_cmake_builds_code():
    installed = os.path.dirname(os.path.abspath(qel.__file__))
    if not os.path.isdir(BUILD_PACKAGE) or os.path.samefile(installed, BUILD_PACKAGE):
        pytest.skip("run against an installed package, beside the native build")
    extension = os.path.basename(qel._qel.__file__)
    for name in (extension, "QEL_EffectDLL.so"):
        assert _text(os.path.join(installed, name)) == _text(os.path.join(BUILD_PACKAGE, name)), name
