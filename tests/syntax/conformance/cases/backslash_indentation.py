def in_column_zero(value):
    other = value
\
    return other


def after_indentation(value):
    other = value
    \
  return other


def twice(value):
    other = value
\
    \
  return other


if True:
\
    inside = 1
\
outside = 2
