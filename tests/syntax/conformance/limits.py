"""Checks that kel accepts and rejects what Python 3.13 does at the edges:
sources one step either side of each limit of nesting, and short sources
Python's rules treat in ways easy to get wrong.

Usage: limits.py --dumper PATH

Every row of the tables states what Python does; the script checks that
Python still does it (the table is then a true record) and that
`kel_dump_tree --check` agrees. Exits with status 1 on any disagreement and
with 77 when run by a Python other than 3.13 (the reference).

Python's limits are of two kinds. Its parser's stack allows about 6,000
nested grammar rules: unary operators, `not`, conditional expressions,
`**`, lambdas and elif clauses nest rules, and brackets and statements
around them use some of the stack. The tree it builds may be 10,000 levels
deep, less the three levels ast.parse runs at, so long chains of binary
operators, attributes, calls and subscripts are limited too, and so is the
depth of the statements and brackets around them. Besides a table of
contexts, a fixed choice of random combinations of brackets and operators
is checked.
"""

import argparse
import ast
import os
import random
import subprocess
import sys
import tempfile
import warnings

SKIP = 77
warnings.simplefilter('ignore')


def chain(term, separator):
    return lambda n: separator.join([term] * n)


def prefix(text, last):
    return lambda n: text * n + last


def nested_fstrings(n):
    quotes = ['"', "'"]
    text = 'x'
    for i in range(n):
        text = 'f' + quotes[i % 2] + '{' + text + '}' + quotes[i % 2]
    return text


# Nesting that uses the parser's stack: (name, make(n)).
STACK_NESTING = [
    ('unary operators', prefix('-', 'a')),
    ('not', prefix('not ', 'a')),
    ('conditional expressions', prefix('a if b else ', 'c')),
    ('powers', chain('a', '**')),
    ('lambdas', prefix('lambda: ', 'a')),
]
# Chains that make the tree deep: (name, make(n)).
TREE_CHAINS = [
    ('binary operators', chain('a', ' + ')),
    ('attributes', lambda n: 'a' + '.b' * n),
    ('calls', lambda n: 'f' + '(1)' * n),
    ('method calls', lambda n: 'a' + '.b()' * n),
    ('subscripts', lambda n: 'a' + '[0]' * n),
]
# Where the nesting stands: a template with {} for it.
CONTEXTS = [
    '{}', 'x = {}', 'x += {}', 'x: int = {}', 'x = y = {}', 'return {}', 'yield {}', 'del x[{}]',
    'if {}: pass', 'while {}: pass', 'for a in {}: pass', 'with {}: pass', 'assert {}', 'assert a, {}',
    'raise {}', 'x=1; x={}', '@{}\ndef f(): pass', 'def f(a={}): pass', 'def f(a: {}): pass',
    'class C(k={}): pass', 'match {}:\n case 1: pass', 'match x:\n case 1 if {}: pass',
    'f({})', 'f(k={})', '[{}]', '({})', '({},)', '{{{}}}', '{{1: {}}}', 'x[{}]', 'x[{}:]', 'f"{{{}}}"',
    '[{} for a in b]', '[a for a in {}]', '(a for a in {})', 'f(a for a in {})', '[a for a in b if {}]',
    'lambda: {}', 'lambda a={}: 1', 'lambda a=({}): 1',
    'if a:\n x = {}', 'if a: x = {}', 'if a: pass\nelif {}: pass', 'if a: pass\nelif b:\n x = {}',
    'if a: pass\nelse:\n x = {}', 'while a: pass\nelse:\n x = {}', 'for a in b:\n x = {}',
    'def f():\n x = {}', 'class C:\n def f(self):\n  return {}', 'if 1:\n if 1:\n  if 1:\n   x = {}',
    'try:\n x = {}\nexcept E: pass', 'try:\n pass\nexcept E:\n x = {}', 'try:\n pass\nexcept* E:\n x = {}',
    'try:\n pass\nfinally:\n x = {}', 'with a as b:\n x = {}', 'match x:\n case 1:\n  x = {}',
    'if a: pass\n' + 'elif a: pass\n' * 3000 + 'else:\n x = {}',
]
# Limits that stand alone: (name, make(n)).
OTHER_LIMITS = [
    ('elif clauses', lambda n: 'if a:\n    pass\n' + 'elif a:\n    pass\n' * n),
    ('elif clauses on one line each', lambda n: 'if a: pass\n' + 'elif a: pass\n' * n),
    ('nested f-strings', nested_fstrings),
    ('nested parentheses', lambda n: '(' * n + 'a' + ')' * n),
    ('nested lists', lambda n: '[' * n + ']' * n),
    ('parentheses around unary operators', lambda n: '(-' * 50 + '-' * n + 'a' + ')' * 50),
    ('calls around unary operators', lambda n: 'f(-' * 50 + '-' * n + 'a' + ')' * 50),
    ('attributes of a pattern', lambda n: 'match x:\n    case a' + '.b' * n + ': pass\n'),
    ('elif clauses before a long chain', lambda n: 'if a:\n    pass\n' + 'elif a:\n    pass\n' * n
     + 'elif ' + ' + '.join(['1'] * 5000) + ':\n    pass\n'),
]

# Brackets, operators and calls around a chain of unary operators, in a
# statement: the nesting CPython's parser costs for each depends on what is
# around it. A fixed choice of 60 combinations (random, seeded).
WRAPPERS = [
    '({})', '[{}]', 'f({})', 'x[{}]', '{{{}}}', '{{1: {}}}', 'f(k={})', '-{}', 'not {}', 'a if b else {}',
    'lambda: {}', 'a ** {}', '[{} for a in b]', 'f"{{{}}}"', '({},)', 'x[{}:]', '{} + a', 'f(a, {})',
    'a if {} else b', '{} * a', 'a + {}', '{} or a', 'a and {}', '{} < a', 'a.b({})', 'f(*{})', 'f(**{})',
    'f(a, k={})', 'x[a, {}]', '{{a, {}}}', '(a, {})', 'a is {}', '[a for a in b if {}]', '(a for a in {})',
    '{{{}: 1}}', 'lambda a={}: 1', '~{}', '{} ** a',
]
STATEMENTS = [
    '{}', 'x = {}', 'return {}', 'if {}: pass', 'def f():\n    x = {}', 'class C:\n    x = {}',
    'with a:\n    y = {}', 'assert {}', 'del x[{}]', 'x += {}', '@{}\ndef f(): pass', 'while {}: pass',
    'raise {}', 'a, b = {}', 'x=1; x={}',
]


def combinations(count, seed=7):
    chooser = random.Random(seed)
    made = []
    for _ in range(count):
        wrappers = [chooser.choice(WRAPPERS) for _ in range(chooser.randint(1, 6))]
        statement = chooser.choice(STATEMENTS)

        def make(n, wrappers=wrappers, statement=statement):
            text = '-' * n + 'a'
            for wrapper in wrappers:
                text = wrapper.format(text)
            return statement.format(text)

        made.append(('unary operators in %s in %r' % (' in '.join(reversed(wrappers)), statement), make))
    return made


# Short sources: (source, whether Python accepts it).
SNIPPETS = [
    # A line break ends the format specifier of a single-quoted f-string,
    # unless a replacement field nested in it has closed.
    ("f'{x:\n}'", True),
    ("f'{x: \n}'", True),
    ("f'{x!r:\n}'", True),
    ("f'{x=:\n}'", True),
    ("f'{x:\n# a comment\n}'", True),
    ("f'{x:{y:\n}}'", True),
    ('f"{x:>10\n}"', True),
    ("f'''{x:\n}'''", True),
    ("f'{x:a\nb}'", False),
    ("f'{x:\n!r}'", False),
    ("f'{x:\n:}'", False),
    ("f'{x:{y}\n}'", False),
    ("f'{x:{y}a\n}'", False),
    # \N{...}: derived names only in capitals, as Python's own table has them.
    ('"\\N{CJK UNIFIED IDEOGRAPH-4E00}"', True),
    ('"\\N{CJK UNIFIED IDEOGRAPH-04E00}"', True),
    ('"\\N{CJK UNIFIED IDEOGRAPH-2EBF0}"', True),
    ('"\\N{CJK UNIFIED IDEOGRAPH-004E00}"', False),
    ('"\\N{CJK UNIFIED IDEOGRAPH-4E0}"', False),
    ('"\\N{CJK UNIFIED IDEOGRAPH-A000}"', False),
    ('"\\N{cjk unified ideograph-4e00}"', False),
    ('"\\N{cjk unified ideograph-4000}"', False),
    ('"\\N{HANGUL SYLLABLE GA}"', True),
    ('"\\N{HANGUL SYLLABLE GAG}"', True),
    ('"\\N{HANGUL SYLLABLE A}"', True),
    ('"\\N{hangul syllable ga}"', False),
    ('"\\N{hangul syllable GA}"', False),
    ('"\\N{HANGUL SYLLABLE }"', False),
    ('"\\N{HANGUL SYLLABLE GX}"', False),
    ('"\\N{TANGUT IDEOGRAPH-17000}"', False),
    ('"\\N{TANGUT COMPONENT-001}"', True),
    ('"\\N{cjk compatibility ideograph-f900}"', True),
    ('"\\N{NUSHU CHARACTER-1B170}"', True),
    ('"\\N{latin small letter a}"', True),
    ('"\\N{BYTE ORDER MARK}"', True),
    ('"\\N{IDEOGRAPHIC DESCRIPTION CHARACTER SUBTRACTION}"', True),
    ('"\\N{KEYCAP NUMBER SIGN}"', False),
]


def python_accepts(source):
    try:
        ast.parse(source)
        return True
    except (SyntaxError, ValueError, RecursionError, MemoryError):
        return False


def python_limit(make, low=1, high=12000):
    """The largest n for which Python accepts make(n), or None when it
    accepts neither end or both."""
    if not python_accepts(make(low)) or python_accepts(make(high)):
        return None
    while high - low > 1:
        middle = (low + high) // 2
        if python_accepts(make(middle)):
            low = middle
        else:
            high = middle
    return low


def kel_accepts(dumper, sources):
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for i, source in enumerate(sources):
            path = os.path.join(work, 'case%d.py' % i)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(source)
            paths.append(path)
        out = subprocess.run([dumper, '--check'] + paths, capture_output=True).stdout.decode('utf-8', 'replace')
    verdicts = {}
    for part in out.split('FILE ')[1:]:
        name, _, body = part.partition('\n')
        verdicts[name] = body.startswith('OK')
    return [verdicts.get(p, False) for p in paths]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--dumper', required=True, help='path of kel_dump_tree')
    args = parser.parse_args()
    if sys.version_info[:2] != (3, 13):
        print('SKIP: the reference is Python 3.13, this is %d.%d' % sys.version_info[:2])
        return SKIP

    failures = []
    # Each limit: the source at Python's limit (accepted) and one step over
    # (rejected), for every kind of nesting in every context.
    limits = []
    for context in CONTEXTS:
        for name, make in STACK_NESTING + TREE_CHAINS:
            limits.append(('%s in %r' % (name, context), lambda n, c=context, m=make: c.format(m(n))))
    limits += OTHER_LIMITS + combinations(60)
    sources = []
    labels = []
    for label, make in limits:
        n = python_limit(make)
        if n is None:
            continue  # not valid in this context at any size
        sources += [make(n), make(n + 1)]
        labels += [(label, n, True), (label, n + 1, False)]
    for source, accepted in SNIPPETS:
        if python_accepts(source) != accepted:
            failures.append('the table is wrong about %r: Python %s it' % (source, 'rejects' if accepted else
                                                                            'accepts'))
        sources.append(source)
        labels.append(('snippet %r' % source, None, accepted))
    verdicts = kel_accepts(args.dumper, sources)
    for (label, n, accepted), verdict in zip(labels, verdicts):
        if verdict != accepted:
            where = '' if n is None else ' at %d' % n
            failures.append('%s%s: Python %s, kel %s' % (label, where, 'accepts' if accepted else 'rejects',
                                                         'accepts' if verdict else 'rejects'))
    print('%d sources checked (%d limits, %d snippets)' % (len(sources), (len(sources) - len(SNIPPETS)) // 2,
                                                           len(SNIPPETS)))
    for failure in failures:
        print('  ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
