def f(a: str = "", *, b: str = ""): pass
x = lambda a="": a or ""
class C:
    x: str = ""
    def m(self, v=({}.get(k, ""))): return v or ""
y = [d.get(k, "") for k in ks if k or ""]
z = {"": d.get("", "")}
w = ("" or "") and ("" or "")
u = not ("" or x)
v = d.get(k, "" "")
t = d.get(k, ('' ''))
s = d.get(k, """""")
r = d.get(k, r'')
q = d["get"](k, "")
p = get(k, "")
o = d.get.__call__(k, "")
n = a.b.get(k, "")
m = (a or b) or ""
l = a if "" else ""
