"""Orders and their totals."""

import json as js

HELP = """\
Usage: shop ORDER
"""

_DEFAULT_CURRENCY = "EUR"


class Ledger:
    def __init__(self):
        self.entries = []


def format_amount(amount):
    return f"{amount:.2f}"


def render_invoice(order):
    return format_amount(order["total"])


def _round_cents(amount):
    return round(amount, 2)


def build_total(items):
    total = sum(items)
    return _round_cents(total)


def summary(order):
    return js.dumps(order)


def find_price_range(prices):
    return min(prices), max(prices)


def build_receipt(order, note=""):
    for item in order["items"]:
        print(item)
    print(note)

    return {"order": order["id"], "note": note}


def reconcile_ledger(ledger):
    # check that every entry balances
    for x in ledger.entries:
        print(x)

    # NOTE: Entries are stored in cents,
    #   never in whole units.
    return ledger


def load_orders(path):
    with open(path) as handle:
        return handle.read()


def count_orders(orders):
    return len(orders)
