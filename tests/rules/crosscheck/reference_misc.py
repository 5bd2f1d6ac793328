"""Independent reference of KELF03 and of the module-size rules (code KELS:
KELS01 or KELS02, whichever applies to the path, with the default limits).

Usage: PYENV_VERSION=3.13.0 python3 reference_misc.py CODE FILE... | -
"""

import os
import tokenize

from reference_common import Finding, main

# KELF03 --------------------------------------------------------------------

STRING_KINDS = {tokenize.STRING, tokenize.FSTRING_START, getattr(tokenize, "TSTRING_START", -1)}


def check_kelf03(src):
    found = []
    lines = src.text.split("\n")
    for tok in src.tokens:
        if tok.type not in STRING_KINDS:
            continue
        row, col = tok.start
        # The text from the token's first character onward, far enough to
        # see the opening quotes, a backslash and the line break.
        rest = lines[row - 1][col:] + ("\n" if row < len(lines) else "")
        i = 0
        while i < len(rest) and rest[i].isascii() and rest[i].isalpha():
            i += 1
        quotes = rest[i:i + 3]
        if quotes not in ('"""', "'''"):
            continue
        if rest[i + 3:i + 4] == "\\" and rest[i + 4:i + 5] in ("\n", "\r"):
            found.append(Finding((row, col + 1), "KELF03",
                                 "Triple-quoted string must not open with a backslash; use "
                                 "textwrap.dedent(...).strip()"))
    return found


# KELS01 / KELS02 -----------------------------------------------------------


def is_test_module(path):
    name = os.path.basename(path)
    if name and len(name.encode("utf-8", "surrogateescape")) > 4:
        if name.startswith("test_") or (len(name.encode()) >= 8 and name.endswith("_test.py")):
            return True
    parts = [p for p in path.split("/") if p]
    return "tests" in parts


def check_kels(src):
    raw = src.raw
    if not raw:
        return []
    count = raw.count(b"\n") + (0 if raw.endswith(b"\n") else 1)
    test = is_test_module(src.path)
    limit = 2000 if test else 500
    if count <= limit:
        return []
    code = "KELS02" if test else "KELS01"
    message = "Test module exceeds the line limit" if test else "Module exceeds the line limit"
    # Line limit + 1 counted with every line break ("\n", "\r\n", lone "\r").
    return [Finding(line_start_pos(raw, limit + 1), code, message, f"{count} lines, limit {limit}")]


def line_start_pos(raw, target):
    line = 1
    i = 0
    n = len(raw)
    while i < n and line < target:
        c = raw[i]
        if c == 0x0A:
            line += 1
        elif c == 0x0D and (i + 1 >= n or raw[i + 1] != 0x0A):
            line += 1
        i += 1
    return line, 1


if __name__ == "__main__":
    main({"KELF03": check_kelf03, "KELS": check_kels})
