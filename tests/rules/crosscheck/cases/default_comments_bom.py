# NOTE: Bom header,
#       aligned.
#   misaligned.
x = 1
