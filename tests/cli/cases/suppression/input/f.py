value = 1
other = 2  # nokelx
