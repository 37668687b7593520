#!/usr/bin/env python3
"""Writes a throw-away viewer signing key file for tests: two fresh 1032-bit RSA keys
from openssl, as {"pairs": [{"modulus", "privateExponent" (hex, most significant byte
first, 129 bytes), "publicExponent", "shift"}]}.

Usage: python3 make_test_keys.py OUT.json [SHIFT1 SHIFT2]"""

import json
import re
import subprocess
import sys


def openssl_key():
    pem = subprocess.check_output(["openssl", "genrsa", "1032"], stderr=subprocess.DEVNULL)
    text = subprocess.check_output(["openssl", "rsa", "-noout", "-text"], input=pem, stderr=subprocess.DEVNULL).decode()

    def field(name):
        m = re.search(r"^%s:\s*\n((?:\s+[0-9a-f:]+\n)+)" % name, text, re.M)
        return int(re.sub(r"[\s:]", "", m.group(1)), 16)
    e = int(re.search(r"publicExponent: (\d+)", text).group(1))
    return field("modulus"), field("privateExponent"), e


shifts = [int(sys.argv[2]), int(sys.argv[3])] if len(sys.argv) > 3 else [40, 52]
pairs = []
for shift in shifts:
    n, d, e = openssl_key()
    pairs.append({"modulus": "%0258x" % n, "privateExponent": "%0258x" % d, "publicExponent": e, "shift": shift})
json.dump({"pairs": pairs}, open(sys.argv[1], "w"))
