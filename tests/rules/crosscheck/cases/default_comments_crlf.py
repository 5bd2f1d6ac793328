# NOTE: Crlf header,
#   misaligned.
# NOTE: Fine.
x = 1  # trailing
