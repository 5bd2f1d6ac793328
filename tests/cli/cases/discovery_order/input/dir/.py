dotted = 1
