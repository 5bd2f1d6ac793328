def total(a1, b1):
    s1 = a1 + b1

    return s1
