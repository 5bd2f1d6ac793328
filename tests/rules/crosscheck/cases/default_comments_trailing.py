x = 1 # NOTE: Long,
  #   tail one.
#         tail two.
#ab
#  ab.
   # coding: latin-1
