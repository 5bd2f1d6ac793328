class Plain:
    pass


x = 1
