mock_ledger.record.assert_called_once_with(order.id, order.total)
mock_mailer.send.assert_called_with(order.account, "receipt")
mock_ledger.reverse.assert_not_called()
assert gateway.charge.called
assert mock.call_count == 1
ledger.assert_called_twice()
mock_ledger.assert_called_once = 1
del mock_ledger.assert_any_call
fake.assert_has_calls([call(1)])
check = mock.assert_not_called
(mock).assert_called()
mock_x.\
    assert_called()
(mock_x
    .assert_called_once())
ñ.assert_called()
a.assert_called.assert_not_called
a.assert_called(b.assert_any_call, c=d.assert_has_calls)
x = [m.assert_called for m in mocks.assert_not_called]
f"{m.assert_called}"
lambda: m.assert_called_once_with
def f(a=m.assert_called, *, b: m.assert_called_with = 1): pass
@m.assert_called
def g(): pass
m . assert_called ()
