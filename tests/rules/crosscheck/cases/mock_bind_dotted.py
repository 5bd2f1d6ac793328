import mock.foo
mock.patch("x")
import unittest.mock
mock.patch("y")
