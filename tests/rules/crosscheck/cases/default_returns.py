def f():
    total = a + b
    return total
def g():
    total = a + b

    return total
def h():
    account.flag()
    # returning receipt
    return receipt
def i():
    account.flag()

    # returning receipt
    return receipt
def j():
    x = 1
    
    return x
def k():
    if not ready: return None
    return value
def l():
    if x:
        y = 1
    return value
def m():
    if x: total += 1
    return total
def n():
    def inner():
        pass
    return inner
def o():
    call(
        a,
    )
    return 1
def p():
    x = 1; return x
def q():
    try:
        x = 1
        return x
    except E:
        y = 1
        return y
    else:
        y = 1
        return y
    finally:
        y = 1
        return y
class Z:
    x = 1
    return x
def r():
    match x:
        case 1:
            y = 1
            return y
    for x in y: return x
    return 1
def s():
    with a: return 1
    return 2
def t():
    while x: return 1
    else: return 2
    return 3
