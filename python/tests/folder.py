# Run from the folder in TEST_WORK as "lantrix -headless folder.py <out.json> note.txt":
# the script, its arguments and the paths it gives qorv resolve against that folder.
# Every file it writes bears TEST_TOKEN, so the test can look for it elsewhere too.
import os
import sys

import harness
import qorv


def same(a, b):
    return os.path.realpath(a) == os.path.realpath(b)


def main(c):
    here = os.environ["TEST_WORK"]
    token = os.environ["TEST_TOKEN"]
    c.true("working folder", same(os.getcwd(), here), os.getcwd())
    # Started as "folder.py": __file__ is the absolute path of this file.
    c.true("__file__ is absolute", os.path.isabs(__file__), __file__)
    c.true("__file__ names the script", same(__file__, os.path.join(here, "folder.py")), __file__)
    with open(sys.argv[2], encoding="utf-8") as note:
        c.eq("relative argument", note.read(), "from the user's folder")
    harness.write_tga("in-" + token + ".tga", 2, 2, lambda x, y: (255, 0, 0, 255))
    image = qorv.Image("in-" + token + ".tga")
    c.true("image read through qorv", image is not None, "")
    if image is not None:
        image.writeOut("out-" + token + ".png")
    with open("tri-" + token + ".obj", "w", encoding="utf-8") as model:
        model.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    c.true("model imported through qorv", qorv.importModel("tri-" + token + ".obj") is not None, "")
    qorv.saveScene("scene-" + token)
    c.true("scene saved", same(qorv.getScenePath(), os.path.join(here, "scene-" + token + ".lqscene")),
           qorv.getScenePath())
    with open("plain-" + token + ".txt", "w", encoding="utf-8") as plain:
        plain.write("x")


harness.run(main)
