# The camera from a script: its own attributes, the limits, lens and post-effect objects
# (attached and detached), post-effect presets and the module's camera functions.
import os

import harness
import qorv


def camera_attributes(c):
    cam = qorv.getCamera()
    c.eq("viewport camera type", type(cam), qorv.CameraObject)
    made = qorv.CameraObject()
    c.eq("constructed name", made.name, "Camera")
    c.eq("constructed type", type(made), qorv.CameraObject)
    c.eq("defaults", [made.mode, round(made.fov, 4), made.orthoScale, made.nearPlaneScale, made.orbitRadius],
         ["perspective", 45.0, 45.0, 1.0, 0.0])
    made.focalLength = 50
    c.true("focal length 50 gives 26.99 degrees", abs(made.fov - 26.99) < 0.01, repr(made.fov))
    c.true("focal length reads back", abs(made.focalLength - 50) < 1e-3, repr(made.focalLength))
    made.fov = 90
    c.true("fov 90 is 12 mm", abs(made.focalLength - 12) < 1e-3, repr(made.focalLength))
    made.mode = "Orthographic"
    c.eq("mode written in any case", made.mode, "orthographic")
    made.mode = "ortho"
    c.eq("unknown mode ignored", made.mode, "orthographic")
    made.orthoScale = 7.5
    made.orbitRadius = 3.0
    made.nearPlaneScale = 0.5
    c.eq("stored unchanged", [made.orthoScale, made.orbitRadius, made.nearPlaneScale], [7.5, 3.0, 0.5])
    c.raises("wrong value type", TypeError, None, lambda: setattr(made, "fov", "wide"))
    return made


def limits(c, cam):
    fresh = qorv.CameraLimits()
    c.eq("detached defaults",
         [fresh.useLimitsInViewport, fresh.panLimit, fresh.nearLimitEnabled, fresh.nearLimit, fresh.farLimit,
          fresh.pitchLimitMin, fresh.pitchLimitMax, fresh.yawLimitMin, fresh.yawLimitMax, fresh.yawLimitOffset],
         [False, "Off", False, 0.0, 0.0, -45.0, 45.0, -90.0, 90.0, 0.0])
    fresh.panLimit = "nonsense"  # a detached object holds what it is given
    c.eq("detached holds its value", fresh.panLimit, "nonsense")

    attached = cam.limits
    attached.panLimit = "yaxis"
    c.eq("pan limit written", cam.limits.panLimit, "YAxis")
    attached.pitchLimitEnabled = True
    attached.pitchLimitMin = -10.0
    c.eq("attached writes reach the camera", [cam.limits.pitchLimitEnabled, cam.limits.pitchLimitMin], [True, -10.0])
    c.raises("unknown pan limit", NameError,
             "panLimits need to be one of the following values: 'Off', 'YAxis', 'Locked'",
             lambda: setattr(attached, "panLimit", "Y"))
    c.eq("pan limit kept, read refreshed", attached.panLimit, "YAxis")

    cam.limits = qorv.CameraLimits()
    got = cam.limits
    c.eq("a new limits object switches everything off",
         [got.panLimit, got.pitchLimitEnabled, got.yawLimitEnabled, got.pitchLimitMin, got.yawLimitMax],
         ["Off", False, False, -45.0, 90.0])
    cam.limits = 3  # ignored
    c.eq("non-limits ignored", cam.limits.panLimit, "Off")
    c.eq("use limits restored", cam.limits.useLimitsInViewport, False)
    cam.limits = qorv.CameraLimits()
    keep = qorv.CameraLimits()
    keep.useLimitsInViewport = True
    cam.limits = keep


def lens(c, cam):
    fresh = qorv.CameraLens()
    c.eq("detached lens defaults",
         [fresh.safeFrameEnabled, fresh.safeFrameOpacity, fresh.dofMode, fresh.dofFocusDistance,
          round(fresh.dofStop, 5), fresh.dofAperture, fresh.distortionCARed, fresh.distortionCABlue,
          fresh.lensFlareStrength, fresh.motionBlurSamples],
         [False, 0.75, 0, 10.0, 2.82843, "", -1.0, 1.0, 0.0, 0])
    fresh.dofMode = 7
    c.eq("dofMode clamped", fresh.dofMode, 2)
    fresh.dofEnabled = True
    c.eq("enabling keeps mode 2", fresh.dofMode, 2)
    fresh.dofEnabled = False
    c.eq("disabling stores 0", [fresh.dofMode, fresh.dofEnabled], [0, False])
    fresh.dofEnabled = True
    c.eq("enabling mode 0 gives 1", fresh.dofMode, 1)

    attached = cam.lens
    c.eq("camera's own values", [attached.lensFlareStrength, attached.lensFlareSize, attached.motionBlurSamples,
                                 attached.dofAperture], [1.0, 5.0, 16, "data/texture/aperture/Circle.qimg"])
    attached.lensFlareSize = 8.0
    attached.dofStop = 4.0
    c.eq("lens writes reach the camera", [cam.lens.lensFlareSize, cam.lens.dofStop], [8.0, 4.0])
    attached.distortionCAGreen = 0.5
    attached.distortionChromaticAberration = 0.25
    c.eq("distortion lives in the post effect", [cam.lens.distortionCAGreen, cam.lens.distortionChromaticAberration],
         [0.5, 0.25])
    cam.lens = 3
    c.eq("non-lens ignored", cam.lens.lensFlareSize, 8.0)
    cam.lens = fresh
    c.eq("assigned lens", [cam.lens.dofMode, cam.lens.lensFlareStrength, cam.lens.dofFocusDistance],
         [1, 0.0, 10.0])


def post_effect(c, cam):
    fresh = qorv.CameraPostEffect()
    c.eq("detached post effect defaults",
         [fresh.toneMappingMode, fresh.exposure, fresh.contrastCenter, round(fresh.sharpenLimit, 5),
          fresh.bloomBrightness, fresh.filmGrainMode, fresh.filmGrainTilingMode, fresh.filmGrainDirtDensity],
         ["linear", 1.0, 0.5, 0.23, 0.0, "Off", "Fine", 15.0])
    post = cam.postEffect
    c.eq("a new camera tone maps with AgX", post.toneMappingMode, "agx")
    post.toneMappingMode = "Hejl"
    c.eq("hejl reads back as filmic", cam.postEffect.toneMappingMode, "filmic")
    post.toneMappingMode = "AgX"
    c.eq("any case", cam.postEffect.toneMappingMode, "agx")
    cases = [("filmGrainDirtDensity", 80, 50.0), ("highlights", -3, -1.0), ("exposure", -3, -3.0),
             ("filmGrainIntensity", 2, 1.0), ("clarity", 0.5, 0.5)]
    for name, value, stored in cases:
        setattr(post, name, value)
        c.eq("%s %r stored" % (name, value), getattr(cam.postEffect, name), stored)
    post.filmGrainMode = "film"
    c.eq("grain names are exact", cam.postEffect.filmGrainMode, "Off")
    post.filmGrainMode = "Film"
    post.filmGrainTilingMode = "Coarse"
    c.eq("grain names", [cam.postEffect.filmGrainMode, cam.postEffect.filmGrainTilingMode], ["Film", "Coarse"])

    bad = cam.postEffect
    bad.exposure = 2.0
    c.raises("unknown tone mapping", NameError,
             "toneMapping need to be one of the following values: 'linear', 'reinhard', 'hejl', or 'aces'.",
             lambda: setattr(bad, "toneMappingMode", "neutral"))
    c.raises("the bad name stays in the object", NameError, None, lambda: setattr(bad, "exposure", 5.0))
    c.eq("the camera kept its post effect", [cam.postEffect.toneMappingMode, cam.postEffect.exposure], ["agx", 2.0])

    cam.postEffect = 5
    c.eq("non-post-effect ignored", cam.postEffect.exposure, 2.0)
    cam.postEffect = qorv.CameraPostEffect()
    c.eq("assigned defaults", [cam.postEffect.toneMappingMode, cam.postEffect.exposure, cam.postEffect.filmGrainMode],
         ["linear", 1.0, "Off"])


def post_effect_files(c, cam, root):
    path = os.path.join(root, "look.lqpost")
    cam.savePostEffect(path)
    c.true("preset written", os.path.isfile(path), path)
    cam.loadPostEffect(path)
    c.raises("missing preset", FileNotFoundError, "Can't load post effect!",
             lambda: cam.loadPostEffect(os.path.join(root, "nope.lqpost")))
    c.raises("unwritable preset", FileNotFoundError, "Can't save post effect!",
             lambda: cam.savePostEffect(os.path.join(root, "no", "such", "folder", "x.lqpost")))
    c.raises("argument type", TypeError, None, lambda: cam.loadPostEffect(5))


def module_functions(c, made):
    qorv.setCamera(made)
    c.eq("setCamera", qorv.getCamera(), made)
    c.raises("setCamera refuses other objects", TypeError, None, lambda: qorv.setCamera(qorv.TransformObject()))
    made.mode = "perspective"
    made.fov = 90
    made.orbitRadius = 0
    box = qorv.MeshObject()
    box.mesh = qorv.Mesh([0, 1, 2], [-1, -1, -1, 1, -1, -1, 1, 1, 1])
    qorv.frameObject(box)
    c.true("framed: radius fits the box", abs(made.orbitRadius - 3 ** 0.5 / 0.7071068) < 1e-3, repr(made.orbitRadius))
    qorv.frameScene()
    c.raises("frameObject needs an object", TypeError, None, lambda: qorv.frameObject(3))
    made.locked = True
    c.raises("locked camera", RuntimeError, None, qorv.frameScene)
    made.locked = False
    qorv.setRenderMethod(0)
    c.raises("render method out of range", ValueError, None, lambda: qorv.setRenderMethod(3))
    c.raises("render method is a number", TypeError, None, lambda: qorv.setRenderMethod("RT"))

    gone = qorv.CameraObject()
    limits_of_gone = gone.limits
    qorv.newScene()
    c.raises("camera gone", ReferenceError, "The Scene Object doesn't exist anymore", lambda: gone.lens)
    c.raises("attached limits of a gone camera", ReferenceError, "The Scene Object doesn't exist anymore",
             lambda: limits_of_gone.panLimit)


def chosen_camera_opens_with_the_scene(c, root):
    qorv.newScene()
    chosen = qorv.CameraObject()
    chosen.name = "Chosen"
    qorv.setCamera(chosen)
    c.eq("the viewport looks through the camera set", qorv.getCamera().name, "Chosen")
    path = os.path.join(root, "chosen")
    qorv.saveScene(path)
    qorv.newScene()
    c.eq("a new scene is seen through its main camera", qorv.getCamera().name, "Main Camera")
    qorv.loadScene(path)
    c.eq("the saved scene opens seen through the camera set", qorv.getCamera().name, "Chosen")


def main(c):
    root = os.environ.get("TEST_ROOT", "/tmp")
    made = camera_attributes(c)
    limits(c, made)
    lens(c, made)
    post_effect(c, made)
    post_effect_files(c, made, root)
    module_functions(c, made)
    chosen_camera_opens_with_the_scene(c, root)


harness.run(main)
