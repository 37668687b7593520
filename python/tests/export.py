# Scene exports from a script: the OBJ file and its library, path forms and errors.
import os
import sys

import harness
import qorv

# A unit quad of two triangles and a triangle beside it, in two groups.
MODEL = ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 3 0 0\nv 4 0 0\nv 3 1 0\n"
         "g Quad\nf 1 2 3 4\ng Tri\nf 5 6 7\n")


def lines(path, prefix):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.startswith(prefix)]


def main(c):
    root = os.environ["TEST_ROOT"]
    source = os.path.join(root, "model.obj")
    with open(source, "w") as f:
        f.write(MODEL)
    qorv.getPreferences().importModelsAsReferences = False
    qorv.importModel(source)

    # The extension is added; the file holds the scene's triangles in world space.
    qorv.exportSceneOBJ(os.path.join(root, "out"))
    out = os.path.join(root, "out.obj")
    c.true("written with the extension", os.path.isfile(out), out)
    c.true("library beside it", os.path.isfile(os.path.join(root, "out.mtl")), "")
    c.eq("library line", lines(out, "mtllib"), ["mtllib out.mtl"])
    c.eq("triangles", len(lines(out, "f ")), 3)
    c.eq("welded positions", len(lines(out, "v ")), 7)

    # What was written reads back as the same geometry.
    again = qorv.importModel(out)
    c.eq("read back", again.name, "out")

    # A path that holds ".obj" before a further extension is passed on as given: the
    # writer goes by the last extension and refuses it.
    kept = os.path.join(root, "scene.obj.bak")
    c.raises("other extension", RuntimeError, "Unable to write OBJ file", lambda: qorv.exportSceneOBJ(kept))
    c.true("nothing appended", not os.path.exists(kept + ".obj") and not os.path.exists(kept), kept)

    plain = os.path.join(root, "plain.obj")
    qorv.exportSceneOBJ(path=plain, uvmaps=False)
    c.eq("coordinates off", set(lines(plain, "vt ")), {"vt 0.000000 0.000000"})

    # GLB: the stored options with the arguments given laid over them.
    qorv.exportSceneGLTF(os.path.join(root, "scene"), cameras=False, texturequality=0)
    glb = os.path.join(root, "scene.glb")
    c.true("GLB written", os.path.isfile(glb), glb)
    with open(glb, "rb") as f:
        head = f.read(12)
    c.eq("GLB header", head[:4], b"glTF")
    c.eq("GLB length", int.from_bytes(head[8:12], "little"), os.path.getsize(glb))
    c.raises("GLB folder missing", RuntimeError, "Unable to write GLTF file",
             lambda: qorv.exportSceneGLTF(os.path.join(root, "no", "x.glb")))
    c.raises("GLB quality type", TypeError, None, lambda: qorv.exportSceneGLTF(texturequality="high"))

    # FBX, read back by the model readers.
    qorv.exportSceneFBX(os.path.join(root, "scene"), triangulate=True)
    fbx = os.path.join(root, "scene.fbx")
    with open(fbx, "rb") as f:
        c.eq("FBX magic", f.read(21), b"Kaydara FBX Binary  \x00")
    back = qorv.importModel(fbx)
    c.eq("FBX read back", back.name, "scene")
    c.raises("FBX folder missing", RuntimeError, "Unable to write FBX file",
             lambda: qorv.exportSceneFBX(os.path.join(root, "no", "x.fbx")))

    # COLLADA, read back through the importer.
    qorv.exportSceneCOLLADA(os.path.join(root, "scene"))
    dae = os.path.join(root, "scene.dae")
    with open(dae, encoding="utf-8") as f:
        c.true("COLLADA document", "<COLLADA" in f.read(), dae)
    c.eq("COLLADA read back", qorv.importModel(dae).name, "scene")

    # USD text and package, read back through the importer.
    usda = os.path.join(root, "scene.usda")
    qorv.exportSceneUSD(usda, copyfilereferences=True)
    with open(usda, encoding="utf-8") as f:
        c.true("USD layer", f.read().startswith("#usda 1.0"), usda)
    c.eq("USD read back", qorv.importModel(usda).name, "scene")
    usdc = os.path.join(root, "binary.usdc")
    qorv.exportSceneUSD(usdc, materials=False)
    with open(usdc, "rb") as f:
        c.eq("USD crate", f.read(8), b"PXR-USDC")
    c.eq("crate read back", qorv.importModel(usdc).name, "binary")
    usdz = os.path.join(root, "package.usdz")
    qorv.exportSceneUSD(path=usdz, triangulate=True)
    with open(usdz, "rb") as f:
        c.eq("USDZ is a zip", f.read(4), b"PK\x03\x04")
    c.raises("USD folder missing", RuntimeError, "Unable to write USD file",
             lambda: qorv.exportSceneUSD(os.path.join(root, "no", "x.usda")))
    c.raises("USD keyword", TypeError, None, lambda: qorv.exportSceneUSD(usda, tangents=True))

    # Web viewer archive: the extension added, read back by the independent reader.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(harness.__file__)), "..", "..", "tests", "viewer"))
    import qvpak_reader
    # One archive for all of its checks (each export renders a thumbnail on the CPU
    # driver): an object keyed at the first and the last frame, animations on, not
    # playing by themselves.
    moved = [o for o in qorv.getAllObjects() if type(o).__name__ == "TransformObject"][0]
    timeline = qorv.getTimeline()
    timeline.currentFrame = 0
    moved.setKeyframe("linear")
    timeline.currentFrame = 299
    moved.position = [5.0, 0.0, 0.0]
    moved.setKeyframe("linear")
    timeline.currentFrame = 0
    qorv.exportViewer(os.path.join(root, "viewer"), title="Shown <here>", textureQuality="MEGA", html=True, width=0,
                      exportAnimations=True, autoPlayAnimations=False)
    archive = os.path.join(root, "viewer.qvpak")
    summary, entries = qvpak_reader.summarise(archive)
    c.eq("viewer records", summary["errors"], [])
    scene = dict(summary["scene"])
    c.eq("viewer title", dict(scene["metaData"])["title"], "Shown <here>")
    c.true("viewer materials", len(scene["materials"]) > 0 and any(e["name"] == "mat0_c.jpg" for e in entries), "")
    with open(os.path.join(root, "viewer.html"), encoding="utf-8") as f:
        page = f.read()
    c.true("viewer page keeps its default size", "width: 800, height: 600, autoStart: true" in page, page)
    c.raises("viewer folder missing", RuntimeError, "Unable to write Viewer file",
             lambda: qorv.exportViewer(os.path.join(root, "no", "x.qvpak")))
    c.true("no viewer archive in a missing folder", not os.path.exists(os.path.join(root, "no")), "")
    c.raises("viewer size type", TypeError, None, lambda: qorv.exportViewer(archive, width="wide"))

    # With animation: the keyed object's track comes back through the reader's decoders.
    anim = qvpak_reader.animation(summary, entries)
    c.eq("animation keys", [anim["autoPlayAnims"], anim["showPlayControls"], anim["numAnimations"]], [False, True, 1])
    playback = anim["animations"][0]
    c.eq("scene playback", [playback["name"], playback["totalFrames"]], ["Scene Playback", 300])
    keyed = [o for o in playback["animatedObjects"] if o["partName"] == moved.name]
    track = [p for o in keyed for p in o["props"] if p["name"] == "Translation X" and p["count"] > 1]
    c.eq("keyed track", [track[0]["count"], round(track[0]["values"][0], 3), round(track[0]["values"][299], 3)]
         if track and track[0]["count"] > 299 else [moved.name, [o["partName"] for o in playback["animatedObjects"]]],
         [301, 0.0, 5.0])

    c.raises("folder missing", RuntimeError, "Unable to write OBJ file",
             lambda: qorv.exportSceneOBJ(os.path.join(root, "no", "such", "x.obj")))
    c.raises("unknown keyword", TypeError, None, lambda: qorv.exportSceneOBJ(lights=True))
    c.true("nothing left in a missing folder", not os.path.exists(os.path.join(root, "no")), "")


harness.run(main)
