def ledger(): pass
def totals(): pass
def gateway(): pass
def total(): pass
def order(): pass
def _load_config(): pass
def __private_thing(): pass
async def async_update_order(): pass
def async_ledger(): pass
def async_(): pass
def async__get(): pass
def __init__(): pass
def _missing_(): pass
def _(): pass
def __(): pass
def ___(): pass
def getUser(): pass
def Get_user(): pass
def get__x(): pass
def list_(): pass
def ledger_(): pass
def yeet_it(): pass
def ñame(): pass
def as_tuple(): pass
def with_x(): pass
@property
def prop(self): pass
@functools.cached_property
def cprop(self): pass
@balance.setter
def balance(self, v): pass
@x.deleter
def xdel(self): pass
@contextlib.contextmanager
def ctx(): pass
@asynccontextmanager
async def actx(): pass
@pytest.fixture(scope="module")
def client():
    def factory():
        def deeper(): pass
    class Helper:
        def method(self): pass
    return factory
def after_fixture(): pass
@staticmethod
def stat(): pass
@fixture()()
def double_call():
    def inner_of_double(): pass
@a[0]
def subscripted(): pass
@(lambda f: f)
def lambda_dec(): pass
@property
def prop_with_nested():
    def nested_in_prop(): pass
class Klass:
    def method(self): pass
    def compute(self): pass
    if x:
        def branchy(self): pass
def outer():
    class Inner:
        def ledger_method(self): pass
    def inner(): pass
def Ledger(): pass
def ledger__(): pass
def _ledger_(): pass
def lookup_x(): pass
def do(): pass
def xray(): pass
