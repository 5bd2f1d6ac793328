if ready:
    go()
stop()