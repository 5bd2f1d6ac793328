if x:
    pass
(
  a)
if x:
    pass
"""
# not a comment
"""; x = 1
for q in z:
    pass
x = """a
b"""
if x: return
elif y: return
z = 1
if x: pass
else: return
z = 1
try: pass
except E: return
z = 1
for a in b: pass
else: return
z = 1
if a: return  # trailing comment
z = 1
if a: return \
    1
z = 1
