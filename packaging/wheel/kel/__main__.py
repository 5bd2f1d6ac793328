"""python -m kel: runs the kel binary with the same arguments."""

import os
import sys

from kel import find_kel_binary


def run_kel() -> None:
    """Replace this process with the kel binary."""
    binary = find_kel_binary()
    os.execv(binary, [binary, *sys.argv[1:]])


if __name__ == "__main__":
    run_kel()
