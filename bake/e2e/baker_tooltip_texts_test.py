#!/usr/bin/python3
"""Every tooltip id the baker's sources name has a text: baker_tooltip_texts_test.py SOURCE

Reads the "baker_..." ids in bake/ (its panels, map table and settings rows; key
binding names and test files left out) and fails, naming them, when
data/text/english.txt has no text for some: a tooltip without text shows nothing."""

import os
import re
import sys

ID = re.compile(r'(KeyBind\(\s*)?"(baker_[A-Za-z0-9_]+)"')


def main(source):
    texts = {}
    with open(os.path.join(source, 'data', 'text', 'english.txt'), encoding='utf-8') as f:
        for line in f:
            key, _, text = line.rstrip('\n').partition(';')
            texts[key] = text.strip()
    used = {}
    for root, _, files in os.walk(os.path.join(source, 'bake')):
        for name in files:
            if not name.endswith(('.cpp', '.h')) or name.endswith('_test.cpp') or 'Test' in name:
                continue
            path = os.path.join(root, name)
            with open(path, encoding='utf-8') as f:
                for match in ID.finditer(f.read()):
                    if not match.group(1):
                        used.setdefault(match.group(2), os.path.relpath(path, source))
    missing = sorted(i for i in used if not texts.get(i))
    for i in missing:
        print('%s (%s) has no tooltip text' % (i, used[i]))
    print('%d baker tooltip ids, %d without text' % (len(used), len(missing)))
    return 1 if missing or not used else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
