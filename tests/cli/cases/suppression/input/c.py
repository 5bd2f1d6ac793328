# kel:noqa
other = 2
