x = f"{x!r:>{w}.{p}f} {y=!s:^10} {z = }" f'{"nested" + f"{a['k']}"}'
y = f"""multi
{x  # comment
 + 1}
line {{escaped}} }}
"""
z = rf"\d{x}\{y}" fr'\N{x}'; zb = Rb"\x" BR'\N'
t = f"{x:{'>' if a else '<'}{w}}" if 0 else f"{(lambda: 1)()}"
u = f"{x!r}" f"{x=}" f"{x = !r:>5}" f"{'a' 'b'}" f"{f'{f"{1}"}'}"
v = f"\N{BULLET} {x}\N{EM DASH}" "plain" f"" ""
w = f"{x:=5}" f"{(x:=5)}" f"{x[1:2]}" f"{ {1: 2}[1] }"
a = 0xFF_FF + 0o17 + 0b1010 + 1_000.000_1e-1_0j + .5 + 5. + 1e5 + 0j + 00 + 0_0
b = 1if x else 2
c = [1, 2,
     3]  # trailing
d = \
    4
if a:
	b = 1  # tab
	if c:
	        d = 2
e = f"{
x
}"
class C[T: int = str, *Ts, **P]: pass
type X[T] = list[T]
match x:
    case [1, *rest] | {"k": v, **kw} if v: pass
    case Point(x=0, y=_) as p: pass
    case (a,) : pass
    case _:
        pass
try:
    pass
except* (A, B) as e:
    pass
def f[T](a, /, b=1, *c, d, e=2, **g) -> T: return (yield from a)
async def g():
    await x; [i async for i in y]
    async with a as b, c: pass
@dec(1)
@dec2
class D(B, metaclass=M): ...
lambda x, /, *, y=1: x
del a, b[1], c.d
global q; nonlocal r
assert x, "msg"
raise E from F
for i, j in k: pass
else: pass
while 1: break
else: continue
with (a as b, c as d): pass
print(*a, **b, c=d)
x: int = 5; (y): int
x += 1; x @= y; x //= 2; x **= 3; x >>= 1; x <<= 1
not a and b or c and not d
a < b <= c != d is not e not in f
-a + ~b ** -c
a if b else c
{**a, 'b': 1}; {*a, b}; [*a]; (*a,)
x = yield
s = 'a' 'b' u'c'
