"""Greeting helpers, with names in more than one script."""
import os


def make_greeting(name):
    prefix = "Grüße, 𝄞 "
    if name:
        prefix = prefix + name
    message = prefix.strip()
    return message


def count_letters(words):
    total = 0
    for w in words:
        total = total + len(w)
    result = total * 2
    return result


def render_path():
    base = os.getcwd()
    try:
        shown = base.upper()
    except ValueError:
        shown = ""
    sign = "𝄞é"; s = sign
    label = "é" + shown + s
    return label
