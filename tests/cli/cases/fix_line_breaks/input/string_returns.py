s = """onetwothree"""
if s:
    t = 1
# NOTE: Next.
u = 2
