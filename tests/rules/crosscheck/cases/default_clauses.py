try:
    pass
except E:
    elsewhere = 1
else:
    pass
try:
    pass
except E:
    pass
elsewhere = 2
try:
    pass
except E:
    pass
else: z = 1
finally: w = 2
try:
    pass
finally:
    pass
x = 1
if a:
    pass
else:
    if b:
        pass
    else:
        pass
if a:
    if b:
        pass
    x = 1
else:
    pass
try:
    pass
except* E:
    pass
except* F:
    pass
async def af():
    async for x in y:
        pass
    async with a:
        pass
    return 1
