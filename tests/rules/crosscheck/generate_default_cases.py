"""Writes one random Python source of nested blocks and wrapped comments.

    generate_default_cases.py OUT.py SEED

For differential runs of the layout and comment rules against their
reference (compare_default_rules.py). About a fifth of the outputs do not
parse (a `try` may lack its handlers); the comparison leaves those out.
"""
import random
import sys

R = random.Random(int(sys.argv[2]))
MARKS = ["#", "#", "#", "##", "###"]
SP = ["", " ", " ", " ", "  ", "   ", "       ", "\t", " \t", " \u00a0", "\u3000", "        "]
HEAD = ["NOTE: ", "NOTE:", "TODO: ", "XXX: ", "XXX:   ", "note: ", "Note: ", "", "", "noqa ", "NOQA", "type: ignore", "TYPE:", "====", "--", "pragma: no cover", "nokel", "kel: x", "coding: utf-8", "!/bin/sh", "fmt:"]
WORD = ["Word", "word", "élan", "Élan", "1", "(x", "`x", "\"x", "ǅ", "ª", "蟒", "Ⓐ", "", "x y", "A b c"]
END = ["", ".", "!", "?", ".)", ".\"", "'", "...", "…", "。", ".  ", ". ", "`", ")", ".]}", ",", ":"]
def comment():
    return R.choice(MARKS) + R.choice(SP) + R.choice(HEAD) + R.choice(WORD) + R.choice(END)
SIMPLE = ["x = 1", "y = f(a)", "pass", "a.b()", "call(\n{i}    a,\n{i})", "s = '''\n# in string\n'''", "z = 1; w = 2", "del q", "elsewhere = 1", "v: str = ''"]
def block(ind, depth, out, in_func):
    n = R.randint(1, 4)
    for k in range(n):
        r = R.random()
        i = " " * ind
        if R.random() < 0.25:
            out.append("")
        if R.random() < 0.35:
            for _ in range(R.randint(1, 3)):
                out.append(i + comment() if R.random() < 0.85 else R.choice(["", "  "]) + comment())
        if R.random() < 0.1 and out:
            out[-1] = out[-1] + "  " + comment() if out[-1].strip() and not out[-1].rstrip().endswith(("\\", ":")) and "'''" not in out[-1] and "(" not in out[-1][-2:] else out[-1]
        if depth > 3 or r < 0.35:
            s = R.choice(SIMPLE + (["return x", "return", "return a, b"] if in_func else []))
            out.append(i + s.replace("{i}", i))
            continue
        kind = R.choice(["if", "if1", "try", "for", "while", "with", "def", "class", "match", "guard", "deco"])
        if kind == "if":
            out.append(i + "if x:"); block(ind + 4, depth + 1, out, in_func)
            for _ in range(R.randint(0, 2)):
                if R.random() < 0.3: out.append("")
                if R.random() < 0.3: out.append(i + comment())
                out.append(i + "elif y:"); block(ind + 4, depth + 1, out, in_func)
            if R.random() < 0.5:
                if R.random() < 0.3: out.append("")
                out.append(i + "else:"); block(ind + 4, depth + 1, out, in_func)
        elif kind == "if1":
            out.append(i + R.choice(["if x: pass", "if x: y = 1", "for a in b: pass", "with a: pass", "while a: pass"]))
        elif kind == "guard" and in_func:
            out.append(i + R.choice(["if x: return", "if x: return None", "for a in b: return a", "with a: return 1", "while a: return 2"]))
        elif kind == "try":
            out.append(i + "try:"); block(ind + 4, depth + 1, out, in_func)
            for _ in range(R.randint(0, 2)):
                if R.random() < 0.3: out.append("")
                out.append(i + R.choice(["except E:", "except E as e:", "except (A, B) as x:"])); block(ind + 4, depth + 1, out, in_func)
            if R.random() < 0.4:
                if R.random() < 0.3: out.append("")
                if R.random() < 0.5:
                    out.append(i + "else:"); block(ind + 4, depth + 1, out, in_func)
                else:
                    out.append(i + "else: y = 1")
            if R.random() < 0.5 or not any(l.startswith(i + "except") for l in out[-20:]):
                if R.random() < 0.3: out.append("")
                if R.random() < 0.5:
                    out.append(i + "finally:"); block(ind + 4, depth + 1, out, in_func)
                else:
                    out.append(i + "finally: z = 2")
        elif kind in ("for", "while"):
            out.append(i + ("for l in items:" if kind == "for" else "while t:")); block(ind + 4, depth + 1, out, in_func)
            if R.random() < 0.3:
                out.append(i + "else:"); block(ind + 4, depth + 1, out, in_func)
        elif kind == "with":
            out.append(i + "with a as b:"); block(ind + 4, depth + 1, out, in_func)
        elif kind in ("def", "deco"):
            if kind == "deco": out.append(i + "@deco")
            out.append(i + "def f(a, b=''):"); block(ind + 4, depth + 1, out, True)
        elif kind == "class":
            out.append(i + "class C:"); block(ind + 4, depth + 1, out, in_func)
        elif kind == "match":
            out.append(i + "match v:")
            for _ in range(R.randint(1, 2)):
                out.append(i + "    case 1:"); block(ind + 8, depth + 1, out, in_func)
        else:
            out.append(i + "pass")
out = []
if R.random() < 0.3: out.append(comment())
block(0, 0, out, False)
text = "\n".join(out) + R.choice(["\n", "", "\n\n"])
if R.random() < 0.15: text = text.replace("\n", "\r\n")
with open(sys.argv[1], "w", encoding="utf-8", newline="") as fh:
    fh.write(text)
