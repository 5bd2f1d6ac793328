from . import mock
mock.patch("x")
