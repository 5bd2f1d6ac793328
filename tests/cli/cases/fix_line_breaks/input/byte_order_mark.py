# NOTE: Header.
# NOTE: More.
def f(): x1 = 1; return x1
