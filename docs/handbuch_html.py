#!/usr/bin/env python3
"""The user's guide as one HTML page beside it: handbuch_html.py HANDBUCH.md OUTPUT.html

Python-Markdown (Debian's python3-markdown) with tables and heading anchors; the pictures stay
files of their own in bilder/, so the page links them as the Markdown does. The same input always
gives the same bytes.
"""
import sys

import markdown

PAGE = """<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Bandwarden – Handbuch</title>
<style>
body {{ font-family: sans-serif; line-height: 1.5; max-width: 60em; margin: 2em auto; padding: 0 1em;
       color: #1e222a; }}
h1, h2, h3 {{ line-height: 1.2; }}
h2 {{ margin-top: 2em; border-bottom: 1px solid #d0d3d9; }}
table {{ border-collapse: collapse; margin: 1em 0; font-size: 0.92em; }}
th, td {{ border: 1px solid #d0d3d9; padding: 0.25em 0.5em; vertical-align: top; text-align: left; }}
th {{ background: #f0f1f4; }}
code, pre {{ font-family: monospace; background: #f0f1f4; }}
pre {{ padding: 0.6em; overflow-x: auto; }}
img {{ max-width: 100%; height: auto; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: handbuch_html.py HANDBUCH.md OUTPUT.html")
    with open(sys.argv[1], encoding="utf-8") as source:
        text = source.read()
    body = markdown.markdown(text, extensions=["tables", "toc", "fenced_code"], output_format="html")
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        out.write(PAGE.format(body=body))


if __name__ == "__main__":
    main()
