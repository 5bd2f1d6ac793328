try:
    x = 1
except E:
    elsewhere = 1
else: y = 1
z = 1
