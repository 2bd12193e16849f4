#!/usr/bin/env python3
"""Dumps the node structure of XML files as a third-party parser sees it.

For every file named on the command line, writes one block to standard output:
  FILE <name>
  E <depth> <tag>            an element
  A <depth> <name>=<value>   an attribute, in document order, before the element's content
  T <depth> <text>           a text, leading white space removed; white-space-only texts skipped
  END
Texts and values are written with backslash escapes for newline, tab and backslash.
"""
import sys
import xml.etree.ElementTree as ET


def esc(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")


def text_line(out, depth, s):
    if s is None:
        return
    s = s.lstrip(" \t\n\r\v\f")
    if s:
        out.append("T %d %s" % (depth, esc(s)))


def walk(out, elem, depth):
    out.append("E %d %s" % (depth, elem.tag))
    for k, v in elem.attrib.items():
        out.append("A %d %s=%s" % (depth + 1, k, esc(v)))
    text_line(out, depth + 1, elem.text)
    for child in elem:
        walk(out, child, depth + 1)
        text_line(out, depth + 1, child.tail)


def main():
    lines = []
    for name in sys.argv[1:]:
        lines.append("FILE " + name)
        walk(lines, ET.parse(name).getroot(), 0)
        lines.append("END")
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


main()
