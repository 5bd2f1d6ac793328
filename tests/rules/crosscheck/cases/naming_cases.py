import numpy as np
import  numpy  as  np2, os, sys as system
import os.path as path
import a.b.c as c
import a.b as a
import xml.etree.ElementTree as ET
from decimal import Decimal as D
from .models import User as User
from . import x as y
from .. import z as z
from m import (
    one as two,
    three as three,
    four as Four,
)
from m import *
import a as b, c as c, d as e
_DEFAULT = 30
_cache: dict = {}
_a, _b = 1, 2
(_c, [_d, *_e]) = 1, [2, 3]
_f = _g = 3
_h: int
_i += 1
for _j in x: pass
with y as _k: pass
(_l := 1)
__all__ = []
_ = setup()
__ = 1
___ = 2
_x_ = 3
__p = 4
obj._attr = 1
obj[_idx] = 2
type _Alias = int
import q as _q
class _Session: pass
class ___: pass
class _X_: pass
class Config:
    _MAX = 5
    _TIMEOUT: int = 3
    _retries: int = 0
    _counter = 0
    _1 = 0
    _ÄÖ = 1
    _ä = 2
    __A = 3
    __B__ = 4
    _A1 = 5
    _ǅ = 6
    _Ⅻ = 7
    if flag:
        _INSIDE_IF = 1
    def method(self):
        _LOCAL = 1
        self._retries = 1
        class _Inner:
            _LIMIT = 1
            import r as s
def func():
    _local = 1
    import t as u
    class Local:
        _LIMIT = 1
        _lower = 2
    class _PrivLocal: pass
if TYPE_CHECKING:
    _Alias2 = int
    import v as w
try:
    import ujson as json
except ImportError:
    import json as json
else:
    import f1 as f2
finally:
    import g1 as g2
while 0:
    import h1 as h2
else:
    _W = 1
match m:
    case 1:
        _M = 1
        import i1 as i2
with ctx:
    import j1 as j2
    _WITH = 1
try:
    pass
except* E:
    import k1 as k2
    _EXC = 1
