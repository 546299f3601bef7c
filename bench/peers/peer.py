#!/usr/bin/env python3
"""The Python script a user would write for the tagline list."""
import sys

with open(sys.argv[1], "rb") as source, open("VARO.TAG", "wb") as tags:
    out = sys.stdout.buffer
    data = source.read().split(b"\x1a", 1)[0]
    for line in data.split(b"\r\n"):
        text = line.strip(b" ")
        if len(text) <= 65:
            out.write(text + b"\r\n")
            tags.write(text.ljust(65, b" "))
