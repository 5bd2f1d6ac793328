bee = 1
