"""Parses (or tokenizes) every file of a list in one process, as kel reads them."""
import ast
import io
import sys
import tokenize


def main() -> None:
    mode, list_file = sys.argv[1], sys.argv[2]
    with open(list_file, encoding="utf-8") as handle:
        paths = [line for line in handle.read().split("\n") if line]
    for path in paths:
        try:
            with open(path, "rb") as source:
                text = source.read().decode("utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        if text.startswith("\ufeff"):
            text = text[1:]
        try:
            if mode == "ast":
                ast.parse(text)
            else:
                for _token in tokenize.generate_tokens(io.StringIO(text).readline):
                    pass
        except (SyntaxError, ValueError, RecursionError, tokenize.TokenError):
            pass


main()
