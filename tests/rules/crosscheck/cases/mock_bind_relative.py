from .unittest import mock
mock.patch("x")
