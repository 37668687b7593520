import os
import sys

import harness
import qorv

DOC_FIRST_LINES = [
    (qorv.loadScene, "loadScene(filePath: str, downloadMissingLibraryAssets: bool = False)"),
    (qorv.saveScene, "saveScene(filePath: str)"),
    (qorv.getLantrixVersion, "getLantrixVersion() -> int"),
    (qorv.findObject, "findObject(searchString: str) -> qorv.SceneObject"),
    (qorv.setCamera, "setCamera(camera: qorv.CameraObject)"),
    (qorv.frameObject, "frameObject(object: SceneObject)"),
    (qorv.setRenderMethod, "setRenderMethod(method: int)"),
    (qorv.showOpenFileDialog, "showOpenFileDialog(fileTypes: List[str] = [], multiple: bool = False) -> str"),
    (qorv.setStoreItem, "setStoreItem(key: str, val: Any)"),
    (qorv.Callbacks.onSceneLoaded, "onSceneLoaded: Callable[[], None]"),
    (qorv.Preferences.defaultSceneUnit, "defaultSceneUnit: str"),
    (qorv.Preferences.autoSaves, '"autoSaves": type'),
    (qorv.SceneObject.findInChildren, "findInChildren(searchStr: str) -> qorv.SceneObject"),
    (qorv.TransformObject.position, "position: List[float]"),
    (qorv.LightObject.color, "color: List[float]"),
]


def main(c):
    c.eq("argv tail", sys.argv[2:], ["alpha", "b c"])
    c.true("argv[0] is the program", sys.argv[0].endswith("/lantrix"), sys.argv[0])
    c.eq("isolated", sys.flags.isolated, 1)
    c.eq("utf8 mode", sys.flags.utf8_mode, 1)
    c.eq("filesystem encoding", sys.getfilesystemencoding(), "utf-8")
    import locale
    c.eq("preferred encoding", locale.getpreferredencoding(False), "utf-8")
    c.true("version", sys.version.startswith("3.11"), sys.version)
    site = os.environ["TEST_ROOT"] + "/data/Quorvane Lantrix 5/site-packages"
    here = os.path.dirname(qorv.getPluginPath()) + "/"
    for wanted in ["/usr/lib/python3.11", "/usr/lib/python3.11/lib-dynload", site, "/tmp/qorv-pypath", here]:
        c.true("sys.path has " + wanted, wanted in sys.path, repr(sys.path))
    c.true("no dist-packages", not any("dist-packages" in p for p in sys.path), repr(sys.path))
    c.true("site-packages exists", os.path.isdir(site), site)
    c.raises("Callbacks()", TypeError, None, lambda: qorv.Callbacks())
    c.raises("Preferences()", TypeError, "The Preferences cannot be instantiated.", lambda: qorv.Preferences())
    for function, line in DOC_FIRST_LINES:
        c.eq("docstring", function.__doc__.split("\n")[0], line)
    c.eq("version number", qorv.getLantrixVersion(), 5022)
    c.true("callbacks object", isinstance(qorv.callbacks, qorv.Callbacks), repr(qorv.callbacks))
    c.true("plugin path", qorv.getPluginPath().endswith("/python/tests/setup.py"), qorv.getPluginPath())
    c.true("adapter name", isinstance(qorv.getGraphicsAdapterName(), str), "")
    c.eq("trace backend", qorv.getTraceBackendType(), "Generic")


harness.run(main)
