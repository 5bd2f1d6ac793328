class Bare:
    pass
x = 1
