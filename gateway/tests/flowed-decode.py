#!/usr/bin/env python3
"""Reads an article on stdin as a reader would: Python's email package parses
it, the text/plain body is joined again as RFC 3676 section 4 says. Prints
the Content-Type's format and delsp, then one line per logical line: its quote
depth, a tab, its text."""
import sys
from email import policy
from email.parser import BytesParser

msg = BytesParser(policy=policy.default).parse(sys.stdin.buffer)
fmt = (msg.get_param("format") or "").lower()
delsp = (msg.get_param("delsp") or "").lower()
body = msg.get_content()
print(f"format={fmt} delsp={delsp}")

lines = body.split("\n")
if lines and lines[-1] == "":
    lines.pop()
out = []  # [depth, text, open]
for raw in lines:
    depth = len(raw) - len(raw.lstrip(">"))
    text = raw[depth:]
    if text.startswith(" "):
        text = text[1:]  # stuffing
    flowed = text.endswith(" ") and text != "-- "
    if delsp == "yes" and flowed:
        text = text[:-1]
    if out and out[-1][2] and out[-1][0] == depth:
        out[-1][1] += text
        out[-1][2] = flowed
    else:
        out.append([depth, text, flowed])
for depth, text, _ in out:
    print(f"{depth}\t{text}")
