import os, mock
import mock.foo
import unittest.mock as um
import unittest.mock
from unittest.mock import patch, MagicMock
from unittest.mock import *
from mock import (
    Mock as M2,
    call,
)
from .mock import fake_clock
from ..unittest.mock import thing
from . import mock
from .unittest import mock
from unittest import mock, mock as m3, other
from unittest import TestCase
with patch("billing.clock.now", return_value=NOON):
    pass
gateway = MagicMock()
mailer = Mock()
mock.patch("x")
mock.patch.object(a, "b")
mock.Mock()
mock.call(1)
mock.ANY
mock.sentinel
client.patch(url)
unittest.mock.patch("x")
patch.object(target, "attr")
Mock = object
del Mock
Mock: int = 3
Mock += 1
for patch in x: pass
with a as patch: pass
(patch := 1)
f(patch=1)
Mock().x = patch
f(x=Mock, *patch)
[Mock for x in patch]
Mock if patch else create_autospec
f"{Mock!r:{patch}}"
lambda a=Mock: patch
def fn(a: Mock = patch, *args: NonCallableMock, b: create_autospec = MagicMock, **kw: PropertyMock) -> mock_open:
    global patch
    x: Mock = patch
    return AsyncMock
@patch("x")
@mock.patch("y")
class C(Mock, metaclass=MagicMock):
    pass
match subject:
    case Mock(): pass
    case mock.Mock(): pass
    case {Mock.x: 1}: pass
try:
    pass
except Mock as e:
    pass
Mock[patch]
d = {Mock: patch, **create_autospec}
type Alias = Mock
def gen[T: Mock = patch](): pass
assert Mock, patch
raise Mock from patch
