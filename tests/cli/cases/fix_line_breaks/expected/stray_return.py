def f():
    x1 = 1
    x2 = 2

    # NOTE: Done.
    return x2
