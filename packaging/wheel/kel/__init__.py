"""The kel Python linter, installed as a self-contained binary."""

import os
import shutil
import sys
import sysconfig


def find_kel_binary() -> str:
    """Return the path of the kel binary that this package installed."""
    names = ["kel.exe", "kel"] if sys.platform == "win32" else ["kel"]
    schemes = [sysconfig.get_default_scheme(), f"{os.name}_user"]
    for scheme in schemes:
        try:
            scripts = sysconfig.get_path("scripts", scheme)
        except KeyError:
            continue
        for name in names:
            candidate = os.path.join(scripts, name)
            if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
                return candidate
    found = shutil.which("kel")
    if found is None:
        raise FileNotFoundError("the kel binary is not installed beside this Python package")
    return found
