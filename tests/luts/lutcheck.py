"""Shared helpers of the look-up table checks: locating the generated files and reading them."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'scripts', 'gen_luts'))
import lutfile  # noqa: E402,F401


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, ok, message):
        if not ok:
            self.messages.append(message)

    def finish(self):
        for m in self.messages:
            print('FAIL:', m)
        if self.messages:
            sys.exit(1)
        print('ok')


def data_path(*parts):
    if len(sys.argv) < 2:
        sys.exit('usage: %s DATA_DIR' % os.path.basename(sys.argv[0]))
    return os.path.join(sys.argv[1], 'texture', *parts)
