value = 1
other = 2  # nokel: KELS
