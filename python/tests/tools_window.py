"""A plug-in window on the screen: every event it sees is written to the file named by
the first argument (replaced whole, so a reader never sees half of it)."""
import json
import os
import sys

import qorv

out = sys.argv[1]
events = []


def note(text):
    events.append(text)
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        json.dump(events, f)
    os.replace(out + ".tmp", out)


window = qorv.UIWindow("Tools")
button = qorv.UIButton("Press")
button.onClick = lambda: note("click")
slider = qorv.UISliderFloat(0.0, 1.0, name="Amount")
slider.onChange = lambda: note("slider %.3f" % slider.value)
field = qorv.UITextField()
field.onChange = lambda: note("enter " + field.value)
field.onCancel = lambda: note("cancel " + field.value)
window.addElement(button)
window.addReturn()
window.addElement(slider)
window.addReturn()
window.addElement(field)
window.addReturn()
# A window inside a drawer shares the frame, which keeps the outer window's title.
inner = qorv.UIWindow("Inner")
inner.addElement(qorv.UILabel("inside"))
drawer = qorv.UIDrawer("More")
drawer.containedControl = inner
drawer.onOpenClose = lambda: note("drawer %s" % drawer.open)
window.addElement(drawer)
qorv.callbacks.onShutdownPlugin = lambda: note("shutdown")
note("ready")
