def test_x(mock):
    mock.patch(url).mock(1)
