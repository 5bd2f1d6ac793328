value = 1
other = 2  # nokel: KELS01