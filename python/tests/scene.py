# Scene files, look-ups, selection and grouping from a script; the scene object types;
# the preferences.
import os

import harness
import qorv


def files_and_wrappers(c, root):
    os.chdir(root)
    c.eq("new scene has no path", qorv.getScenePath(), "")
    c.raises("save without a path", RuntimeError,
             "no file path specified, and current scene does not have a file path", lambda: qorv.saveScene(""))
    qorv.saveScene("rt")
    c.eq("saved path", qorv.getScenePath(), root + "/rt.lqscene")
    c.true("file written", os.path.isfile(root + "/rt.lqscene"), "")
    qorv.saveScene("")  # the scene's own path now
    kept = qorv.getAllObjects()[0]
    loads = []
    qorv.callbacks.onSceneLoaded = lambda: loads.append(len(qorv.getAllObjects()))
    qorv.loadScene("rt")
    c.eq("onSceneLoaded ran once with the new scene", loads, [4])
    qorv.callbacks.onSceneLoaded = None
    c.eq("loaded path", qorv.getScenePath(), root + "/rt.lqscene")
    c.raises("stale wrapper", ReferenceError, "The Scene Object doesn't exist anymore", lambda: kept.name)
    c.raises("missing file", FileNotFoundError, "File " + root + "/nope.lqscene not found",
             lambda: qorv.loadScene("nope"))
    with open(root + "/rt.lqscene", "rb") as whole, open(root + "/cut.lqscene", "wb") as cut:
        cut.write(whole.read()[:2000])
    c.raises("damaged file", FileNotFoundError, "File " + root + "/cut.lqscene could not be read as a scene (see the log)",
             lambda: qorv.loadScene("cut"))
    c.eq("unit scale (cm)", round(qorv.getSceneUnitScale(), 6), 0.01)


def objects(c):
    qorv.newScene()
    everything = qorv.getAllObjects()
    c.true("root first", everything[0].parent is None and len(everything) >= 1, repr(everything))
    before = len(everything)
    a = qorv.SceneObject()
    c.eq("constructed type", type(a), qorv.TransformObject)
    c.eq("constructed name", a.name, "Object")
    c.eq("under the root", a.parent, everything[0])
    b = qorv.TransformObject()
    b.name = "Child"
    b.parent = a
    a.name = "Parent"
    a.name = ""
    c.eq("empty name ignored", a.name, "Parent")
    c.eq("count", len(qorv.getAllObjects()), before + 2)
    c.eq("children", a.getChildren(), [b])
    c.eq("find by path", qorv.findObject("Scene/Parent/Child"), b)
    c.eq("find by path with a wildcard", qorv.findObject("*\\Parent//Child"), b)
    c.eq("find by name", qorv.findObject("Child"), b)
    c.eq("find missing", qorv.findObject("Scene/Parent/Nobody"), None)
    c.eq("findInChildren own name", a.findInChildren("Parent"), a)
    c.eq("findInChildren path", a.findInChildren("*/Child"), b)
    c.raises("findInChildren missing", Exception, "Unable to find Object", lambda: a.findInChildren("Nope"))
    # Parenting into the own subtree changes nothing and raises nothing.
    a.parent = b
    c.eq("no cycle", b.parent, a)
    c.eq("equal wrappers", qorv.findObject("Parent"), a)
    c.true("not equal to None", a != None and not (a < None), "")
    c.raises("unhashable", TypeError, None, lambda: {a})
    c.raises("compare with int", TypeError, "The attribute value must be a Object", lambda: a == 5)
    c.raises("uid read-only", ValueError, "You cannot set a scene object's uid.", lambda: setattr(a, "uid", 3))
    c.raises("delete attribute", TypeError, "Cannot delete the attribute", lambda: delattr(a, "name"))
    c.raises("parent None", TypeError, "The attribute value must be a Object", lambda: setattr(a, "parent", None))
    a.collapsed = True
    c.eq("collapsed with a child", a.collapsed, True)
    b.collapsed = True
    c.eq("collapsed without children", b.collapsed, False)
    a.visible = False
    b.visible = True
    c.eq("hidden parent hides", b.visible, False)
    a.visible = True
    c.eq("shown again", b.visible, True)
    a.locked = True
    c.eq("locked", a.locked, True)
    c.eq("the lock reaches the children", b.locked, True)
    a.locked = False
    c.eq("unlocked with the children", [a.locked, b.locked], [False, False])
    a.locked = True
    b.locked = False
    c.eq("group bounds", a.getBounds(), None)
    b.position = [1, 2, 3]
    c.eq("position", b.position, [1.0, 2.0, 3.0])
    c.raises("tuple refused", TypeError, "The attribute value must be a list of 3 floats",
             lambda: setattr(b, "position", (1.0, 2.0, 3.0)))
    c.raises("bool refused for float list item", TypeError, "The attribute value must be a float",
             lambda: setattr(b, "scale", [1.0, "x", 1.0]))
    b.scale = [2.0, 2.0, 2.0]
    c.eq("scale", b.scale, [2.0, 2.0, 2.0])
    c.true("repr", repr(b).startswith("qorv.TransformObject {\n") and 'name : "Child"' in repr(b), repr(b))

    # Selection and grouping.
    c.eq("empty selection list", qorv.setSelectedObjects([]), False)
    c.eq("nothing selected", qorv.getSelectedObject(), None)
    c.eq("select", qorv.setSelectedObjects([b, a]), True)
    c.eq("selection order", qorv.getSelectedObjects(), [b, a])
    c.eq("empty list keeps the selection", qorv.setSelectedObjects([]), False)
    c.eq("first selected", qorv.getSelectedObject(), b)
    c.raises("select a non-object", TypeError,
             "setSelectedObjects must recieve an array of objects that inherit `qorv.SceneObject`.",
             lambda: qorv.setSelectedObjects([a, 3]))
    c.eq("group nothing", qorv.groupObjects([]), None)
    group = qorv.groupObjects([a, b])
    c.eq("group type", type(group), qorv.TransformObject)
    c.eq("group name", group.name, "Group")
    c.eq("only the parent moves", group.getChildren(), [a])
    c.eq("child stays under its parent", b.parent, a)
    copy = a.duplicate()
    c.eq("copy name", copy.name, "Parent Copy")
    c.true("copy is another object", copy != a and copy.uid != a.uid, "")
    c.eq("copy placed after the source", group.getChildren(), [a, copy])
    copied_child = copy.getChildren()
    c.eq("children copied", [o.name for o in copied_child], ["Child"])
    c.true("child copy has its own id", copied_child[0] != b, "")
    c.eq("named copy", b.duplicate("Second").name, "Second")
    c.raises("root cannot be copied", Exception, "Unable to duplicate Object", lambda: qorv.getAllObjects()[0].duplicate())
    a.destroy()
    c.raises("destroyed object", ReferenceError, "The Scene Object doesn't exist anymore", lambda: b.name)
    # repr nests parents eight levels deep, then stops; its depth counter is back at 0.
    chain = [qorv.TransformObject()]
    for i in range(10):
        link = qorv.TransformObject()
        link.parent = chain[-1]
        chain.append(link)
    text = repr(chain[-1])
    c.eq("nesting stops", text.count(" { ... }"), 1)
    c.eq("depth restored", repr(chain[-1]), text)
    bounds = qorv.getSceneBounds()
    c.eq("bounds shape", [len(bounds), len(bounds[0]), len(bounds[1])], [2, 3, 3])


def preferences(c):
    p = qorv.getPreferences()
    q = qorv.getPreferences()
    c.true("two objects", p is not q, "")
    before = p.defaultSceneUnit
    c.raises("unknown unit", ValueError, "Unknown unit.", lambda: setattr(p, "defaultSceneUnit", "CM"))
    c.eq("unit unchanged", p.defaultSceneUnit, before)
    p.defaultSceneUnit = "km"
    c.eq("same preferences", q.defaultSceneUnit, "km")
    p.autoSaveDuration = -5.0
    c.eq("absolute duration", p.autoSaveDuration, 5.0)
    c.raises("int for bool", TypeError, "The attribute value must be a boolean", lambda: setattr(p, "autoSaves", 1))
    p.rayTraceBackend = "Generic"
    c.eq("trace backend", p.rayTraceBackend, "Generic")
    table = [
        ("defaultTangentMethod", "Maya", "Unknown tangent method."),
        ("defaultTangentHandedness", "Left-Handed", "Unknown handedness."),
        ("rayTraceBackend", "DXR", "Unknown trace backend."),
        ("sceneStartPref", "Last Opened", "Unknwon start scene preference."),
        ("newScenePref", "Template", "Unknown new scene preference."),
        ("tabletBackend", "WinTab", "Unknown tablet mode."),
        ("autoSaveUnits", "GBs", "Unknown auto save unit."),
    ]
    for name, good, error in table:
        setattr(p, name, good)
        c.eq(name, getattr(p, name), good)
        c.raises(name + " unknown", ValueError, error, lambda: setattr(p, name, good.lower() + "?"))
        c.eq(name + " kept", getattr(p, name), good)
    p.autoSaveMaxCount = True  # bool is an int
    c.eq("bool as int", p.autoSaveMaxCount, 1)
    p.outputDirectory = "/tmp/ö"
    c.eq("string", p.outputDirectory, "/tmp/ö")
    c.eq("attribute count", len([n for n in dir(qorv.Preferences) if not n.startswith("__")]), 38)


def main(c):
    files_and_wrappers(c, os.environ["TEST_ROOT"])
    objects(c)
    preferences(c)


harness.run(main)
