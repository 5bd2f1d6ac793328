def test_process_order():
    for x in y:
        if a: pass
        if b: pass
        if c: pass
    assert receipt.status == ("paid" if account.balance >= 50 else "declined")
    if a:
        pass
    elif b:
        pass
    else:
        pass
    if a:
        pass
    else:
        if b:
            pass
    if a:
        pass
    else:
        if b:
            pass
        x = 1
    [x for x in items if x.paid]
    [1 if x.paid else 0 for x in items]
    z = (a) if b else c
    z = ((a) if b else c)
    z = a if b else c if d else e
    z = (a if b else c) if d else e
    lam = lambda: 1 if q else 2
    while a:
        if b: pass
    try:
        if c: pass
    except E:
        if d: pass
    match v:
        case 1:
            if e: pass
        case 2 if guard:
            pass
    with ctx:
        if f: pass
    def helper():
        if g: pass
    class Inner:
        if h: pass
        def method(self):
            if i: pass
def fixture_thing():
    if a: pass
def helper():
    if a: pass
    def test_nested():
        if b: pass
    def other():
        if c: pass
class TestRefund:
    def test_refund(self):
        if a: pass
    def setup_method(self):
        if b: pass
if __name__ == "__main__":
    def test_in_main():
        if a: pass
def Test_refund():
    if a: pass
def check_test_refund():
    if a: pass
def test(x=1 if a else 2):
    pass
def tes():
    if a: pass
def testing_helper():
    if a: pass
async def test_async():
    if a: pass
    async for x in y:
        if b: pass
@decorate(1 if a else 2)
def test_decorated(x: int if a else str) -> (1 if b else 2):
    pass
def test_elif_chain():
    if a:
        pass
    elif b:
        if c:
            pass
    elif d:
        pass
    else:
        if e:
            pass
def test_fstring():
    f"{a if b else c}"
    f"{x:{a if b else c}}"
def test_dict():
    {a if b else c: d if e else f}
