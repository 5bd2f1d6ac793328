from unittest import mock as um
um.patch("x")
mock.patch("y")
