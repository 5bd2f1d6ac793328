# kel: noqa: KELS01
other = 2
