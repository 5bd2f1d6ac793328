dash = 1
