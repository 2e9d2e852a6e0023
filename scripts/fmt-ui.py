#!/usr/bin/env python3
"""Writes Qt Designer forms the way Designer does: one element per line,
indented by one space, so that a change to a form reads as a small diff.

Usage: scripts/fmt-ui.py FILE.ui...   (rewrites the files in place)
"""
import sys
import xml.etree.ElementTree as ET


def format_form(path):
    tree = ET.parse(path)
    ET.indent(tree, space=" ")
    body = ET.tostring(tree.getroot(), encoding="unicode", short_empty_elements=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        out.write(body)
        out.write("\n")


if __name__ == "__main__":
    for name in sys.argv[1:]:
        format_form(name)
