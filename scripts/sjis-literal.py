#!/usr/bin/env python3
"""Prints a C++ string literal holding the Shift-JIS (code page 932) bytes of each argument.

    scripts/sjis-literal.py 'ファイル %s が見つかりません.\n'

ASCII stays readable; every other byte is written as a hex escape. A literal
escape sequence such as \\n in the argument is kept as it is.
"""
import sys


def literal(text: str) -> str:
    out = []
    raw = text.encode('cp932')
    i = 0
    prev_hex = False
    while i < len(raw):
        b = raw[i]
        if (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(raw):  # double-byte character
            out.append('\\x%02X\\x%02X' % (b, raw[i + 1]))
            i += 2
            prev_hex = True
            continue
        if b == 0x5C and i + 1 < len(raw) and chr(raw[i + 1]) in 'nt':  # keep \n, \t
            out.append('\\' + chr(raw[i + 1]))
            i += 2
            prev_hex = False
            continue
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C):
            c = chr(b)
            if prev_hex and c in '0123456789abcdefABCDEF':
                out.append('" "')  # a hex escape must not swallow the next character
            out.append(c)
            prev_hex = False
        else:
            out.append('\\x%02X' % b)
            prev_hex = True
        i += 1
    return '"' + ''.join(out) + '"'


for arg in sys.argv[1:]:
    print(literal(arg))
