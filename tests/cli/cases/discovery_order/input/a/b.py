nested = 1
