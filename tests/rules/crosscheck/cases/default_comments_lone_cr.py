x = 1

# NOTE: Lone cr,#   misaligned.# plain
if x:    passy = 2
