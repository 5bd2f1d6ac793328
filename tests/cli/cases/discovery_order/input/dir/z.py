zed = 1
