if ready:
    go()
stop()
