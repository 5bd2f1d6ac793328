def total(items):
    value = sum(items)
    return value