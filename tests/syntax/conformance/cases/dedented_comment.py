if x:
    pass
  # weird comment

