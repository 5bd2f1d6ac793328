def public_a(): pass
def _p(): return build_charge()
class Klass: pass
def _q(): pass
def public_b(): _q(); public_a()
VALUE = 1

async def _async_private(): pass
def after_async(): pass

@decorator
def _decorated():
    pass
def __dunder__(): pass
def _(): pass
def __x(): pass
def _y_(): pass
def __(): pass
def ___(): pass
class _PrivateClass: pass

if cond:
    def _in_if(): pass
    def pub_in_if(): pass
    class InIf:
        def _m(self): pass
        def n(self): pass
try:
    def _in_try(): pass
except ImportError:
    pass

class Service:
    def _helper(self):
        return self.render()
    def __init__(self):
        self._helper()
    def render(self):
        return cls.build_header() + self.build_header
    @classmethod
    def build_header(cls):
        pass
    def store(self):
        self.sink = 1
    def sink(self): pass
    def sink(self): self.store()
    class Inner:
        def _a(self): pass
        def b(self): self._a()

def outer():
    def _x(): pass
    def y(): _x()
    class Nested:
        def _m(self): pass
        def helper(self): pass
        def run(self): self.helper(); self._m()
    def deeper():
        class Deep:
            def one(self): pass
            def two(self): self.one()
    return Nested

def build_charge(): pass
def record_charge(): pass
def send_receipt(): pass
def process_order():
    build_charge(); record_charge(); send_receipt()

def ping(): pong()
def pong(): ping()
def third(): ping()

class Used: pass
def _use_used(): Used()
class UsedLater: pass
def _first_user(): UsedLater()
def second_user(): UsedLater()
class _PrivUsed: pass
def _priv_user(): _PrivUsed()

def base_fn(): pass
class WithBase(base_fn()):
    attr = base_fn
    def m(self): base_fn()

def deco_only(): pass
def in_defaults(x=deco_only, y: deco_only = 1) -> deco_only:
    pass

def nested_target(): pass
def nested_user():
    def inner():
        nested_target()
    if x:
        def inner2():
            nested_target()
    class InBody:
        nested_target()

def assigned_only(): pass
def assigner():
    assigned_only = 1
    del assigned_only
    global assigned_only

def aug_target(): pass
def aug_user():
    aug_target += 1

def walrus_target(): pass
def walrus_user():
    (walrus_target := 3)

def attr_target(): pass
def attr_user(self):
    self.attr_target = 1

def other_obj(): pass
def other_user(obj):
    return obj.other_obj()

def lambda_t(): pass
def comp_t(): pass
def fstr_t(): pass
def ann_t(): pass
def match_t(): pass
def matchv_t(): pass
def talias_t(): pass
def kw_t(): pass
def user_all():
    f = lambda a=lambda_t: a
    [comp_t for _ in range(3)]
    f"{fstr_t!r:{fstr_t}}"
    x: ann_t = 1
    match x:
        case match_t():
            pass
        case matchv_t.X:
            pass
    type Alias = talias_t
    call(kw_t=1)

@overload
def over(x: int) -> int: ...
@overload
def over(x: str) -> str: ...
def over(x): return helper_for_over(x)
def helper_for_over(x): return over(x)
def uses_over(): over(1)

def self_call(): self_call()
def calls_self_call(): self_call()
