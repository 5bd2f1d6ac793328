@d(lambda a: a)
def f[T: (lambda b: b), *U = (lambda g: g)](c, /, d=lambda h: h, *q, k: (lambda m: m) = 1, **w) -> (lambda n: n): pass
class C[T: (lambda b: b)](B, k=(lambda q: q)):
    pass
type A[T = (lambda z: z)] = (lambda y: y)
x = [a for b in c for d in b if (o := d)]
x = {a: b for a, b in c}
x = f(*(a := 1,), k=(b := 2), **(c := {}))
x = y[:(j := 2)]
print(f"{(p := 1)!r:>{(q := 2)}}")
async def g():
    await (s := 1)
    async with a as (t, u), b as v:
        pass
    return [r async for r in z]
with (a as b, c as d):
    pass
def h():
    global g1
    nonlocal_q = 1
    yield (x := 1)
    yield from (y := 2)
for (a, (b, *c)) in d: pass
x = lambda a, /, b=lambda c=lambda d: d: c, *e, f, **g: 1
del a, b
assert (a := 1), (b := 2)
raise (a := E) from (b := F)
d[(k := 1)] = (v := 2)
o.at = (w := 3)
x: (ann := int) = (val := 1)
x += (inc := 1)
