"""Run by the program for the face selection end-to-end test: face_select_project.py SCENE
opens the scene, selects its texture project, adds a Fill layer (a layer whose tools
include the selection tools, the face tools among them) and frames the scene, then
reports {"ready": true} on its output."""
import sys

import qorv

qorv.loadScene(sys.argv[1])
project = qorv.findObject("Texture Project")
if project is None:
    raise RuntimeError("the scene has no \"Texture Project\"")
qorv.setSelectedObjects([project])
project.addLayer("Fill")
qorv.frameScene()
print('{"ready": true}', flush=True)
