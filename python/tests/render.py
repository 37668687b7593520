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

    # The render object's outputs: a format by name sets the extension; sizes stay at least 1.
    render = [o for o in qorv.getAllObjects() if isinstance(o, qorv.RenderObject)]
    c.eq("one render object", len(render), 1)
    render = render[0]
    images = render.images
    stills = os.path.join(root, "stills")
    os.makedirs(stills)
    images.outputPath = os.path.join(stills, "shot.png")
    images.format = "jpeg"
    c.eq("format by name, any case", images.format, "JPEG")
    c.eq("the extension follows", images.outputPath, os.path.join(stills, "shot.jpg"))
    images.format = "Bitmap"
    c.eq("an unknown name changes nothing", images.format, "JPEG")
    images.width = 0
    c.eq("width at least 1", images.width, 1)
    images.width = 64
    images.height = 48
    images.samples = 1
    images.rayTraceDenoiseMode = "GPU"
    c.eq("denoise mode by name", images.rayTraceDenoiseMode, "gpu")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        images.compressionQuality = 50
    c.true("quality warns for images", any("does not affect images" in str(w.message) for w in caught), str(caught))
    render.renderImages()
    c.true("the object's render writes its output", os.path.isfile(os.path.join(stills, "shot.jpg")),
           str(os.listdir(stills)))
    c.eq("another read mirrors the same output", render.images.width, 64)
    c.eq("video output apart", render.videos.format, "MPEG4")
    # The camera and pass lists.
    cameras = render.cameras
    c.eq("one camera", len(cameras), 1)
    c.eq("the main camera", cameras[0].camera.name, "Main Camera")
    passes = render.renderPasses
    c.eq("full quality", [p.renderPass for p in passes], ["Full Quality"])
    normals = qorv.RenderPassOptions()
    normals.renderPass = "Normals"
    render.renderPasses = passes + [normals]
    c.eq("two passes", [p.renderPass for p in render.renderPasses], ["Full Quality", "Normals"])
    second = render.renderPasses[1]
    second.enabled = False
    c.eq("an entry writes through", render.renderPasses[1].enabled, False)
    second.renderPass = "No Such Pass"
    c.eq("an unknown pass name changes nothing", render.renderPasses[1].renderPass, "Normals")
    c.raises("cameras must be a list", TypeError, None, lambda: setattr(render, "cameras", ()))
    stray = qorv.RenderCameraOptions()
    c.raises("a camera entry without a camera", ReferenceError,
             "The Scene Object doesn't exist or is of incorrect type",
             lambda: setattr(render, "cameras", cameras + [stray]))
    c.eq("the valid entries stay", len(render.cameras), 1)
    render.renderPasses = passes

    # The render settings: names in any case, numbers as given, lists of the right length.
    options = render.options
    earlier = render.options
    options.renderer = "RAY TRACING"
    c.eq("renderer by name", options.renderer, "Ray tracing")
    options.renderer = "raytracing"
    c.eq("an unknown name changes nothing", options.renderer, "Ray tracing")
    c.eq("another copy sees it", earlier.renderer, "Ray tracing")
    options.renderer = "Raster"
    options.positionNormalization = "bounding sphere"
    c.eq("normalization", options.positionNormalization, "Bounding Sphere")
    options.normalSpace = "VIEW"
    c.eq("normal space", options.normalSpace, "View")
    options.rayTraceDenoiseMode = "GPU"
    c.eq("denoise mode", options.rayTraceDenoiseMode, "gpu")
    options.occlusionSize = -3.0
    c.eq("stored as given", options.occlusionSize, -3.0)
    before = options.wireframeColor
    c.raises("three numbers", TypeError, None, lambda: setattr(options, "wireframeColor", [1.0, 0.0, 0.0]))
    c.raises("a tuple", TypeError, None, lambda: setattr(options, "wireframeColor", (1.0, 0.0, 0.0, 1.0)))
    c.eq("the colour stays", options.wireframeColor, before)
    options.watermarkPosition = [0.0, 1.0]
    c.eq("watermark place", render.options.watermarkPosition, [0.0, 1.0])
    # The hybrid's settings, as the lighting panel and its drawers show them.
    c.eq("hybrid defaults", [options.hybridRefraction, options.hybridBounces, options.hybridLightSamplingQuality,
                             options.hybridDenoiseSpecularStrength], [True, 1, "Medium", 1.0])
    options.hybridRefraction = False
    options.hybridGI = False
    options.hybridReflections = False
    options.hybridBounces = 3
    options.hybridSpecularBounces = 40  # stored as given; the renderer traces at most 16
    options.hybridRefractionBounces = 2
    options.hybridDirectRadianceClamp = 7.0
    options.hybridIndirectRadianceClamp = 3.0
    options.hybridShadowBias = 0.25
    options.hybridLightSamplingQuality = "high"
    options.hybridSampleAccumulation = 64
    options.hybridDenoise = False
    options.hybridDenoiseDirectStrength = 0.5
    options.hybridDenoiseDiffuseStrength = 0.25
    options.hybridDenoiseSpecularStrength = 0.75
    fresh = render.options
    c.eq("the hybrid settings reach the render object",
         [fresh.hybridRefraction, fresh.hybridGI, fresh.hybridReflections, fresh.hybridBounces,
          fresh.hybridSpecularBounces, fresh.hybridRefractionBounces, fresh.hybridDirectRadianceClamp,
          fresh.hybridIndirectRadianceClamp, fresh.hybridShadowBias, fresh.hybridLightSamplingQuality,
          fresh.hybridSampleAccumulation, fresh.hybridDenoise, fresh.hybridDenoiseDirectStrength,
          fresh.hybridDenoiseDiffuseStrength, fresh.hybridDenoiseSpecularStrength],
         [False, False, False, 3, 40, 2, 7.0, 3.0, 0.25, "High", 64, False, 0.5, 0.25, 0.75])
    c.raises("a count is a number", TypeError, None, lambda: setattr(options, "hybridBounces", "three"))
    c.eq("the count stays", render.options.hybridBounces, 3)
    c.eq("detached hybrid strength", qorv.RenderOptions().hybridDenoiseDirectStrength, 1.0)
    # A write shows in the properties window: the render object selected first is selected
    # again (alone); with another object first the selection stays.
    main = cameras[0].camera
    qorv.setSelectedObjects([render, main])
    options.occlusionSize = 0.5
    c.eq("a settings write selects the render object again", qorv.getSelectedObjects(), [render])
    qorv.setSelectedObjects([render, main])
    render.renderPasses[0].enabled = True
    c.eq("so does an entry write", qorv.getSelectedObjects(), [render])
    qorv.setSelectedObjects([main, render])
    options.occlusionSize = 0.25
    render.renderPasses[0].enabled = True
    c.eq("another object first keeps the selection", qorv.getSelectedObjects(), [main, render])
    qorv.setSelectedObjects([render, main])
    render.options = qorv.RenderOptions()
    c.eq("assigning a whole copy does not", qorv.getSelectedObjects(), [render, main])
    detached = qorv.RenderOptions()
    c.eq("detached mode reads empty", detached.rayTraceDenoiseMode, "")
    c.eq("detached anisotropy", detached.rayTraceVolumetricFogAnisotropy, 0.5)
    c.eq("detached member", detached.drawWireframe, None)
    detached.drawWireframe = True
    render.options = detached
    c.eq("a detached copy assigned sets them all", render.options.drawWireframe, True)
    c.eq("including the renderer", render.options.renderer, "Raster")
    c.raises("options must be RenderOptions", TypeError, None, lambda: setattr(render, "options", 3))

    c.raises("no output objects of its own", TypeError, "RenderOutputOptions cannot be instantiated.",
             lambda: qorv.RenderOutputOptions())
    c.raises("no render objects of its own", TypeError, "RenderObject cannot be instantiated.",
             lambda: qorv.RenderObject())


harness.run(main)
