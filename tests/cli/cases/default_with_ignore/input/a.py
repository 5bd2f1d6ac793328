for item in range(3):
    print(item)
x = 1
