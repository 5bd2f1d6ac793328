mock.MagicMock()
def test_x():
    from unittest import mock
