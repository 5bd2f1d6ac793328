logins = """\
abc
"""
x = '''\
abc
'''
query = r"""\
abc
"""
data = b"""\
abc
"""
message = f"""\
{name}
"""
a = """
abc
"""
a = """\ 
abc
"""
a = """text"""
b = """"""
a = """\
abc
"""
a = ("""\
x""" """\
y""")
a = """\\
abc"""
a = Rb"""\
x"""
b = BR"""\
x"""
c = u"""\
x"""
d = rF"""\
x"""
a = f"{"""\
x"""}"
a = f"""{x}""" f"""\
y"""
a = f"""{x:{"""\
y"""}}"""
a = "\
abc"
a = '''\
'''
é = """\
x"""; b = """\
y"""
"""\
module docstring"""
a = f"x{'''\
'''}"
