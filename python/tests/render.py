# Rendering from a script: one camera to an image or a file, and the render queue's
# images and video, each with its settings overridden for the call only.
import os
import struct
import warnings

import harness
import qorv

CUBE = ("v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
        "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def main(c):
    root = os.environ["TEST_ROOT"]
    out = os.path.join(root, "renders")
    os.makedirs(out)
    prefs = qorv.getPreferences()
    prefs.outputDirectory = out
    qorv.newScene()
    prefs.importModelsAsReferences = False
    model = os.path.join(root, "cube.obj")
    with open(model, "w") as f:
        f.write(CUBE)
    qorv.importModel(model)
    qorv.frameScene()

    # An unknown camera renders through the main camera; the image comes back.
    image = qorv.renderCamera(width=64, height=48, camera="no such camera")
    c.true("an image", image is not None, "")
    c.eq("8-bit", image.getPixelFormat(), "PIXEL_FORMAT_BGRA8")
    direct = os.path.join(root, "direct.png")
    image.writeOut(direct)
    c.eq("the size asked for", png_size(direct), (64, 48))

    # An unknown pass warns and renders the composite.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        image = qorv.renderCamera(width=64, height=48, viewportPass="No Such Pass")
    c.true("still an image", image is not None, "")
    c.true("warned", any("renderpass not found" in str(w.message) for w in caught), str(caught))

    # A file name is written in the image output's folder, which the call leaves as it was.
    qorv.renderCamera("shot.png", width=64, height=48)
    c.true("file in the output folder", os.path.isfile(os.path.join(out, "shot.png")), str(os.listdir(out)))
    qorv.renderImages(width=64, height=48, sampling=1)
    queued = os.path.join(out, "lqrender.png")
    c.true("the queue still writes to the output folder", os.path.isfile(queued), str(os.listdir(out)))
    c.eq("queue size", png_size(queued), (64, 48))

    # The video of the timeline's range.
    timeline = qorv.getTimeline()
    timeline.selectionStart = 0
    timeline.selectionEnd = 2
    qorv.renderVideos(width=64, height=48, sampling=1, quality=5)
    video = os.path.join(out, "lqrender.mp4")
    c.true("video written", os.path.isfile(video) and os.path.getsize(video) > 0, str(os.listdir(out)))
    # An odd width cannot be encoded: nothing is written.
    qorv.renderVideos(width=65, height=48, sampling=1)
    c.true("no odd video", not os.path.exists(os.path.join(out, "lqrender_001.mp4")), str(os.listdir(out)))

    c.raises("unknown keyword", TypeError, None, lambda: qorv.renderImages(quality=3))


harness.run(main)
