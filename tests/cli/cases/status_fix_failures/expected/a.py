if ready:
    go()

stop()
