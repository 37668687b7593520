#!/usr/bin/env python3
"""Reads an exported viewer page as a browser would: the title through html.parser, and
line 10's script run by node's vm with a stub quorvane.embed. Prints JSON:
{"lines": n, "title": ..., "embed": [name, options]}.

Usage: python3 check_html.py PAGE"""

import html.parser
import json
import subprocess
import sys


class PageReader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.in_title = False
        self.title = ""
        self.scripts = []
        self.in_script = False

    def handle_starttag(self, tag, attrs):
        self.in_title = tag == "title"
        if tag == "script":
            self.in_script = True
            self.scripts.append("")

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        if tag == "script":
            self.in_script = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        if self.in_script:
            self.scripts[-1] += data


text = open(sys.argv[1], encoding="utf-8").read()
reader = PageReader()
reader.feed(text)
runner = ("const vm = require('vm'); let got = null;"
          "const ctx = { quorvane: { embed: (name, o) => { got = [name, o]; } } };"
          "vm.runInNewContext(process.argv[1], ctx); console.log(JSON.stringify(got));")
embed = json.loads(subprocess.check_output(["node", "-e", runner, reader.scripts[-1]]))
print(json.dumps({"lines": text.count("\n"), "endsWithNewline": text.endswith("\n"), "title": reader.title,
                  "embed": embed}))
