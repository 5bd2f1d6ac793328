def f(): return a, b
def f(): return (a, b)
def f(): return ()
def f(): return x,
def f(): return (x,)
def f(): return *items, last
def f(): return tuple(x)
def f(): return [a, b]
def f(): return (a, b) if ok else None
def f(): yield a, b
def f():
    class C:
        def m(self):
            return 1, 2
    return 3, 4
return 5, 6
def f(): return ((a, b))
def f(): return (yield a, b)
