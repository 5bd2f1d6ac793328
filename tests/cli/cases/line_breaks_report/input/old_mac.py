a = 1b = 2if a:
    s = 1
    t = 2
c = 1
