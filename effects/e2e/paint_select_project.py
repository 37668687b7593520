"""Run by the program for the painting end-to-end test: paint_select_project.py SCENE
opens the scene, selects its texture project (which puts the painting tools in the tool
bar), frames the scene and reports {"ready": true} on its output. With
LANTRIX_E2E_SPHERE_TURN set, the sphere is first turned that many degrees about y (180
brings its UV seam to the front)."""
import os
import sys

import qorv

qorv.loadScene(sys.argv[1])
project = qorv.findObject("Texture Project")
if project is None:
    raise RuntimeError("the scene has no \"Texture Project\"")
turn = os.environ.get("LANTRIX_E2E_SPHERE_TURN")
if turn:
    sphere = qorv.findObject("Sphere")
    if sphere is None:
        raise RuntimeError("the scene has no \"Sphere\"")
    sphere.rotation = [0.0, float(turn), 0.0]
qorv.setSelectedObjects([project])
qorv.frameScene()
print('{"ready": true}', flush=True)
