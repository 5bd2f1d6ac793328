def f(records, items):
    for r in items:
        pass
    records.extend(items)
    for r in items:
        pass
    for r in items:
        pass

    if not items: return
    x = 1
    if not items:
        return
    x = 2
    for item in items:
        if item.skip: continue
        x = 3
    if x:
        pass
    else:
        pass
    if x:
        pass
    elif x:
        pass

    elif x: pass
    else: pass
    try:
        pass

    except E:
        pass
    finally:
        pass
    try:
        pass
    except E:
        pass
    else:
        x = 1
    try:
        pass
    except E:
        pass
    else: x = 1
    try:
        pass
    except E:
        pass

    else:
        # comment between
        x = 1
    finally:

        x = 2
    for x in y:
        pass
    # a comment run
    # two lines
    x = 1
    match x:
        case 1:
            pass
        case 2:
            pass
    x = 1
    while x:
        pass
    else:
        pass
    def g():
        pass
    x = 1
    class C:
        pass
    x = 1
    with a:
        return x
def h():
    with a:
        pass
    @deco
    def k(): pass
    @(
      deco)
    class K: pass
    if x:
        pass
    # comment
    @deco
    def k2(): pass
