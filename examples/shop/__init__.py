"""A tiny shop: orders, prices and invoices."""
