def a():
    return {"last": 1, "first": 2}
def b(x):
    if x:
        return {"x": 1, "y": 2}
    return {"y": 3, "x": 4}
def c(x):
    if x:
        return {"a, b": 1}
    return {"a": 1, "b": 2}
def d():
    return {"a\x41": 1, "\N{LATIN SMALL LETTER B}": 2, "\101": 3, "\u00e9": 4, "z": 5}
def e():
    return {"a" "b": 1, u"c": 2, r"\n": 3, """multi
line""": 4}
def f():
    return {"a" f"b": 1}
def g():
    return {b"a": 1}
def h():
    return {"a": 1, **other}
def i():
    return {}
def j():
    return ({"p": 1})
def k():
    return {"p": 1},
def l():
    return [{"p": 1}]
def m():
    return {"a": 1, "a": 2}
def n():
    return {"": 1}
def o():
    def inner():
        return {"inner": 1}
    class K:
        def meth(self):
            return {"meth": 1}
    for x in y:
        return {"loop": 1}
    else:
        return {"else": 1}
    try:
        return {"try": 1}
    except E:
        return {"exc": 1}
    finally:
        return {"fin": 1}
    with z:
        return {"with": 1}
    match q:
        case 1:
            return {"case": 1}
    return None
class Top:
    return_value = {"x": 1}
def p():
    yield {"a": 1}
    return {1: 2}
def q():
    return {"é": 1, "z": 2, "Z": 3, "_": 4, "ß": 5, "\U0001F600": 6}
def r():
    return {"a": 1} if x else {"b": 2}
def s():
    return dict(a=1)
def t():
    return {k: v for k, v in x}
def u():
    return {"a\
b": 1}
def v():
    return {f"x": 1}
def w():
    return {"x": 1, 2: 3}
async def aw():
    return {"async": 1}
def many(x):
    if x == 1:
        return {"a": 1}
    if x == 2:
        return {"b": 1}
    if x == 3:
        return {"a": 1}
    return {"c": 1, "a": 2}
