# NOTE: The gateway returns cents,
#   stores whole units.
value = 1
