"""Builds the kel wheel around the self-contained kel binary.

The binary comes from $KEL_BINARY, or is built with CMake
(-DKEL_STATIC=ON) in build-wheel/ of the repository. The wheel's platform
tag names the oldest glibc the binary needs, read from its symbol versions.
"""

import os
import re
import subprocess
from pathlib import Path

from setuptools import setup
from distutils.command.build_scripts import build_scripts
from wheel.bdist_wheel import bdist_wheel

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent


def read_project_version() -> str:
    """Return the version that CMakeLists.txt sets in its project() call."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(kel VERSION ([0-9.]+)", text, re.MULTILINE)
    if match is None:
        raise SystemExit("CMakeLists.txt has no project(kel VERSION ...) line")
    return match.group(1)


def build_kel_binary() -> Path:
    """Return the self-contained binary, building it when none is given."""
    given = os.environ.get("KEL_BINARY")
    if given:
        return Path(given).resolve()
    build = ROOT / "build-wheel"
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKEL_STATIC=ON", "-DKEL_BUILD_TESTS=OFF"], check=True)
    subprocess.run(["cmake", "--build", str(build), "--target", "kel"], check=True)
    return build / "kel"


def read_platform_tag(binary: Path) -> str:
    """Return manylinux_2_N_ARCH for the newest GLIBC_2.N symbol the binary uses."""
    symbols = subprocess.run(["objdump", "-T", str(binary)], check=True, capture_output=True, text=True).stdout
    minors = [int(minor) for minor in re.findall(r"GLIBC_2\.([0-9]+)", symbols)]
    if not minors:
        raise SystemExit(f"{binary} names no glibc symbol version")
    header = subprocess.run(["objdump", "-f", str(binary)], check=True, capture_output=True, text=True).stdout
    arch = "aarch64" if "aarch64" in header else "x86_64"
    return f"manylinux_2_{max(minors)}_{arch}"


BINARY = build_kel_binary()
STAGED = HERE / "build" / "binary" / "kel"
STAGED.parent.mkdir(parents=True, exist_ok=True)
# Stripped: the symbol table is of no use to a user and adds a megabyte.
subprocess.run(["strip", "-o", str(STAGED), str(BINARY)], check=True)
PLATFORM = read_platform_tag(BINARY)


class CopyBinaryScripts(build_scripts):
    """Copies the scripts as they are: the kel script is a binary, not Python."""

    def run(self) -> None:
        self.mkpath(self.build_dir)
        for script in self.scripts:
            target = Path(self.build_dir) / Path(script).name
            self.copy_file(script, str(target), preserve_mode=True)


class PlatformWheel(bdist_wheel):
    """A wheel for one platform that holds no compiled Python extension."""

    def finalize_options(self) -> None:
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self) -> tuple:
        return "py3", "none", PLATFORM


setup(
    name="kel",
    version=read_project_version(),
    description="Opinionated, agent-first Python linter",
    long_description=(ROOT / "README.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    python_requires=">=3.8",
    packages=["kel"],
    scripts=[str(STAGED.relative_to(HERE))],
    cmdclass={"bdist_wheel": PlatformWheel, "build_scripts": CopyBinaryScripts},
    zip_safe=False,
)
