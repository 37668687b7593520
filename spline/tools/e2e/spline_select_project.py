"""Run by the program for the spline tools' end-to-end test: spline_select_project.py
SCENE opens the scene, selects its texture project (which puts the vector layer's tools
in the tool bar), turns the camera to look down on the grid, frames the scene and reports {"ready": true} on its output."""
import sys

import qorv

qorv.loadScene(sys.argv[1])
project = qorv.findObject("Texture Project 1")
if project is None:
    raise RuntimeError("the scene has no \"Texture Project 1\"")
# The grid faces +y: the camera looks straight down on it.
camera = qorv.findObject("Main Camera")
if camera is None:
    raise RuntimeError("the scene has no \"Main Camera\"")
camera.rotation = [-90.0, 0.0, 0.0]
qorv.setSelectedObjects([project])
qorv.frameScene()
print('{"ready": true}', flush=True)
