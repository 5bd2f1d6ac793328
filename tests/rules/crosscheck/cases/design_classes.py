class A: pass
class B(): pass
class C(object, object): pass
class D(builtins.object): pass
class E(x.y.object): pass
class F(*bases): pass
class G(object, **kw): pass
class H[T]: pass
class I[T](object): pass
@dec
class J: pass
class K(metaclass=M): pass
class L(Object): pass
class M((object)): pass
class \
    N: pass
class O(object[int]): pass
class P(object()): pass
def f():
    class Q: pass
    if x:
        class R(object): pass
    else:
        class S: pass
    while y:
        pass
    else:
        class T: pass
    try:
        class U: pass
    except* E:
        class V: pass
    finally:
        class W: pass
    with a:
        class X:
            class Y: pass
            def m(self):
                class Z: pass
    match v:
        case 1:
            class Ä: pass
if 1:
	class Tabbed: pass
	if 2:
		class Fed: pass
x = "é"; y = 2
class Été(object): pass
