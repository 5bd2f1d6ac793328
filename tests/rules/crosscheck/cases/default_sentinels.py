def f(a="", /, b='', *args, c=r"", **kw): pass
lambda x="": x
x: str = ""
class C:
    y: str | None = ''
def g():
    z: int = """"""
    w = ""
d.get(k, "")
d.get(k)
d.get(k, default="")
getattr(o, "a", "")
d.get(k) or ""
"" or a
a and ""
d.get(k, "") or ""
d.get("a", "x")
d.get(k, b"")
d.get(k, f"")
def h(p="" "", q=u"", r=U'', s=R"", t=b"", u=f"", v="" f""): pass
d.get(*a, "")
d.get(k, "", 3)
x = a or "" or b or ''
x = (a or "") or b
x = a.get(k, "" or "")
x: int = ("")
v = "\
"
def k(a=(""), b=("" "")): pass
"" or d.get(k, "")
d.get(k, "") or "" or e.get(j, '')
o.get(k, lambda: (a or ""))
def m(a=d.get(k, ""), *, b=("" or x)) -> (y or ""): z: str = ""
@deco(a or "")
def n(x: (q or "") = ""): pass
f"{a or ''}"
