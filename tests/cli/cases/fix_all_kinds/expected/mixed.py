def total(items):
    # NOTE: Sum first,
    #       then return.
    value = sum(items)

    return value, 1
