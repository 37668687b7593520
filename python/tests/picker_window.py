"""A plug-in window with a colour well: its colour is written to the file named by the
first argument whenever it changes (replaced whole, so a reader never sees half of it)."""
import json
import os
import sys

import qorv

out = sys.argv[1]
events = []


def note(entry):
    events.append(entry)
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        json.dump(events, f)
    os.replace(out + ".tmp", out)


window = qorv.UIWindow("Tint")
well = qorv.UIColorPicker("Tint")
window.addElement(well)
window.addReturn()
last = list(well.color)


def watch():
    global last
    now = list(well.color)
    if now != last:
        last = now
        note({"color": now})


qorv.callbacks.onFrameUpdate = watch
note("ready")
