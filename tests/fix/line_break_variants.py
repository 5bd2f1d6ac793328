"""Copies the Python files of a tree five times, once in each line-break form.

Usage: line_break_variants.py SOURCE_TREE OUT_DIR

OUT_DIR/lf holds the files as they are; crlf, cr and mixed hold them with
every line break ("\\n", "\\r\\n" or a lone "\\r") replaced by "\\r\\n", by a
lone "\\r", or by one of the three chosen per line from the path and the
line number (so every run makes the same tree); bom holds them with a
byte-order mark put in front where there is none.
"""

import hashlib
import os
import sys

BREAKS = (b"\n", b"\r\n", b"\r")
MARK = b"\xef\xbb\xbf"
# Installed packages are no part of the standard library.
SKIPPED = {"__pycache__", "site-packages", "dist-packages"}


def split_lines(data):
    """The lines of `data` without their breaks, and whether the last has one."""
    lines = data.splitlines()
    ends_with_break = data.endswith((b"\n", b"\r"))
    return lines, ends_with_break


def join(lines, ends_with_break, break_for):
    out = bytearray()
    for number, line in enumerate(lines):
        out += line
        if number + 1 < len(lines) or ends_with_break:
            out += break_for(number)
    return bytes(out)


def variants(relative, data):
    lines, ends_with_break = split_lines(data)
    seed = hashlib.sha1(relative.encode("utf-8", "surrogateescape")).digest()

    def mixed_break(number):
        return BREAKS[(seed[number % len(seed)] + number) % 3]

    return {
        "lf": data,
        "crlf": join(lines, ends_with_break, lambda _: b"\r\n"),
        "cr": join(lines, ends_with_break, lambda _: b"\r"),
        "mixed": join(lines, ends_with_break, mixed_break),
        "bom": data if data.startswith(MARK) else MARK + data,
    }


def main():
    source, out = sys.argv[1], sys.argv[2]
    count = 0
    for directory, subdirectories, files in os.walk(source):
        subdirectories[:] = sorted(d for d in subdirectories if d not in SKIPPED)
        for name in sorted(files):
            if not name.endswith(".py"):
                continue
            path = os.path.join(directory, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            relative = os.path.relpath(path, source)
            with open(path, "rb") as handle:
                data = handle.read()
            for variant, text in variants(relative, data).items():
                target = os.path.join(out, variant, relative)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as handle:
                    handle.write(text)
            count += 1
    print(f"{count} files in 5 variants")


if __name__ == "__main__":
    main()
