#!/usr/bin/env python3
# Writes src/film/cp932_table.cpp: the double-byte characters of code page 932
# (Shift-JIS with NEC's and IBM's additions) as Unicode code points, from
# Python's own cp932 codec. Run it again only to make the table anew.
import os

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = [t for t in range(0x40, 0xFD) if t != 0x7F]

def code(lead, trail):
    try:
        text = bytes([lead, trail]).decode("cp932")
    except UnicodeDecodeError:
        return 0
    return ord(text) if len(text) == 1 and ord(text) <= 0xFFFF else 0

values = [code(l, t) for l in LEADS for t in TRAILS]
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "film", "cp932_table.cpp")
with open(path, "w") as out:
    out.write("// Made by scripts/make-cp932-table.py: the double-byte characters of code page 932,\n")
    out.write("// lead bytes 0x81-0x9F and 0xE0-0xFC, trail bytes 0x40-0xFC without 0x7F; 0 where none.\n")
    out.write('#include "film/cp932.h"\n\nnamespace kinema::film {\n\n')
    out.write("const uint16_t kCp932Table[kCp932Leads * kCp932Trails] = {\n")
    for i in range(0, len(values), 12):
        out.write("    " + " ".join("0x%04X," % v for v in values[i:i + 12]) + "\n")
    out.write("};\n\n}  // namespace kinema::film\n")
