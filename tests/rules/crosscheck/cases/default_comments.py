#!/usr/bin/env python3
# -*- coding: utf-8 -*-
# NOTE: The gateway returns cents,
#       stores whole units.
# NOTE: The gateway returns cents,
#   stores whole units.
#     and more
#	tabbed line.
##    double marks.
# NOTE: A
#
#   more
x = load()  # NOTE: Cached for a day,
            #       fine.
#                   also fine.
#  nope.
y = 2  # retries
# noqa
#    continuation of noqa
# ====
# ...
# 1.
# type hints below
# TYPE: ignore
# NOTE: charges settle.
# NOTE: Charges settle
# NOTE: See the table (below).
# NOTE: Call it "done."
# NOTE: Use it as written: 'x.'
# NOTE: Run `run()`
# NOTE:
# XXX:
# NOTE: Ends with ellipsis…
# NOTE: Ends with ideograph。
# NOTE: Ends with dots...
# NOTE: élan.
# NOTE: Élan.
# NOTE: 蟒 snake.
# NOTE: ǅ titlecase.
# NOTE: Ⓐ circled.
# NOTE: ª ordinal.
# NOTE: ͅ ypogegrammeni.
# NOTE: ́ acute.
#NOTE: X.
##  NOTE: X.
# Note: x.
# TODO X.
#  NOTE: Two spaces.
#	NOTE: Tab.
# NOTE: The gateway,
#   )]}
