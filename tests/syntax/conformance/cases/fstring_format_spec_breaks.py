# Line breaks that end the format specifier of a single-quoted f-string.
a = f'{x:
}'
b = f'{x: 
}'
c = f'{x=:
}'
d = f'{x!r:>10
}'
e = f'{x:

}{y:
}'
g = f'{x:
# a comment
}'
h = f'{x:{y:
}}'
i = f"{x:%H
}"
