"""Puts the shared library that CMake built into the package, so the
installed package finds it beside itself.

The library is taken from the environment variable KOVANE_LIBRARY when it is
set, else from the tree's Linux build (build/linux/lib/libkovane.so.1). Without
either the package installs without it and finds it at run time through
KOVANE_LIBRARY only.
"""
import os
import shutil
import sys

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
# The name the library is loaded by: its SONAME, one file (a link followed).
FILE_NAME = "kovane.dll" if sys.platform == "win32" else "libkovane.so.1"


def built_library():
    named = os.environ.get("KOVANE_LIBRARY")
    if named:
        return named
    candidate = os.path.join(HERE, os.pardir, "build", "linux", "lib", FILE_NAME)
    return candidate if os.path.isfile(candidate) else None


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        library = built_library()
        if library is None:
            print(f"kovane: no {FILE_NAME} found (build it with CMake, or set KOVANE_LIBRARY); "
                  f"the package will need KOVANE_LIBRARY at run time", file=sys.stderr)
            return
        target = os.path.join(self.build_lib, "kovane", FILE_NAME)
        print(f"kovane: taking {os.path.normpath(library)} into the package")
        shutil.copyfile(library, target)


setup(cmdclass={"build_py": BuildWithLibrary})
