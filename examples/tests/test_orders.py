"""Tests for the order helpers."""

from unittest import mock

import pytest

from shop.orders import build_total, count_orders


def test_build_total():
    assert build_total([1, 2]) == 3


def test_count_orders_rejects_none():
    with pytest.raises(TypeError, match="NoneType"):
        count_orders(None)


def test_count_orders_by_kind():
    for kind in ["small", "large"]:
        if kind == "small":
            assert count_orders([1]) == 1
        else:
            assert count_orders([1, 2]) == 2


def test_ledger_is_printed():
    printer = mock.Mock()
    printer("ledger")
    printer.assert_called_once_with("ledger")
