x = 1
result = 1 +
