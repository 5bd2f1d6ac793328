# NOTE: Header.
def f():
    x1 = 1

    return x1
