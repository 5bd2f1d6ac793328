x = 1  # type: ignore  # nokel: KELN03
y = 2  # noqa: E501 # nokel
# fix this later  # nokel: KELF04
# NOTE: A wrapped note,
#   misaligned.  # nokel: KELF04, KELF05
z = 3  # please nokel
