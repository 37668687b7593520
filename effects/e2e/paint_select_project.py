"""Run by the program for the painting end-to-end test: paint_select_project.py SCENE
opens the scene, selects its texture project (which puts the painting tools in the tool
bar), frames the scene and reports {"ready": true} on its output."""
import sys

import qorv

qorv.loadScene(sys.argv[1])
project = qorv.findObject("Texture Project")
if project is None:
    raise RuntimeError("the scene has no \"Texture Project\"")
qorv.setSelectedObjects([project])
qorv.frameScene()
print('{"ready": true}', flush=True)
