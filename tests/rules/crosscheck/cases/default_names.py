for l in order.lines:
    t = sum(i.amount for i in l.items)
try:
    pass
except ValueError as e:
    pass
except ValueError as exc:
    pass
except ValueError as x:
    pass
except (ValueError,
        TypeError) as   y:
    pass
_ = compute()
for _ in range(3): pass
e = 5
T = TypeVar("T")
P = typing.ParamSpec("P")
UserId = NewType("UserId", int)
T: TypeAlias = TypeVar("T")
U = V = TypeVar((w := "U"))
W = TypeVar
def f(x, *a, **k): pass
lambda x: x
i = 0
i += 1
x, y = point
self.x = 1
d[k] = v
import numpy as n
global q
match p:
    case [a, b]:
        pass
    case {"k": c, **r}:
        pass
    case Point(x=g) if (h := 1):
        pass
π = 3.14
ab = 1
type X = int
type Y[Q] = list[Q]
del z
[j for j in range(3) if (m := j)]
{o: p2 for o in s}
{(z1 := 1): z2 for zz in s}
with open() as f1, open() as (u, v2):
    pass
*a1, b = x
(c) = 1
(cc): int = 1
s: int
t2: int = (u3 := 1)
def g(a=lambda b: b, /, c=lambda d: d, *, f=lambda h: h, **kw): pass
@deco(lambda q: q)
def dd(x) -> (lambda r: r): pass
class C(Base, metaclass=(lambda s: s)):
    k = 1
async def af(z):
    async for o in y:
        pass
    async with a as w:
        pass
    nonlocal_x = [(yy := 1) for _ in ()]
try:
    pass
except* E as g:
    pass
f"{(n1 := 1)}{x:{(n2 := 2)}}"
x = [l for l in l for l in l]
