value = 1
other = "# nokel"
