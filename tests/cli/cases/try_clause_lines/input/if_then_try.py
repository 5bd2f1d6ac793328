if a:
    pass
else:
    pass
try:
    x = 1
except E:
    pass
else: y = 1
z = 1
