x = 1
if x:
    value = 2
value = 3
