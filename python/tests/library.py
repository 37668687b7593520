# The content library from a script: user assets from files, removal, resets.
import json
import os

import harness
import qorv

USER_LIBRARY = os.path.join(os.environ["XDG_DATA_HOME"], "Quorvane Lantrix 5", "userlibrary")


def texture_desc(path, **changes):
    desc = {"name": "Bricks", "author": "me", "tags": "red, wall", "type": "Textures", "path": path}
    desc.update(changes)
    return desc


def main(c):
    library = qorv.getLibrary()
    c.eq("type", type(library), qorv.Library)
    c.true("a new object each call", qorv.getLibrary() is not library)
    c.true("docstring", qorv.Library.__doc__.startswith("The Quorvane Library."), qorv.Library.__doc__)
    c.raises("not constructed", TypeError, "The Library cannot be instantiated.", qorv.Library)
    for method in ["addAsset", "updateLocalAssets", "removeAsset", "waitForTransactions", "resetContents",
                   "resetUserContents"]:
        doc = getattr(qorv.Library, method).__doc__
        c.true(method + " docstring opens with its signature", doc.startswith(method + "("), doc)

    source = os.path.join(os.environ["TEST_ROOT"], "bricks.tga")
    harness.write_tga(source, 8, 4, lambda x, y: (200, 40 * y, 10, 255))

    # Refused descriptions import nothing.
    c.raises("a list", ValueError, "qorv.Library.addAsset requires an argument of type dict.",
             lambda: library.addAsset([texture_desc(source)]))
    c.raises("a dict subclass", ValueError, "qorv.Library.addAsset requires an argument of type dict.",
             lambda: library.addAsset(type("D", (dict,), {})(texture_desc(source))))
    missing = texture_desc(source)
    del missing["author"]
    c.raises("no author", ValueError, "addAsset() requires a dictionary with a key 'author' of type str.",
             lambda: library.addAsset(missing))
    c.raises("a name that is no string", ValueError, "addAsset() requires a dictionary with a key 'name' of type str.",
             lambda: library.addAsset(texture_desc(source, name=5)))
    c.raises("objects", ValueError,
             "addAsset() is unable to import this type. type must be one of the following: 'Materials', 'Skies', "
             "'Textures', 'Smart Materials', 'Smart Masks', 'Brushes'.",
             lambda: library.addAsset(texture_desc(source, type="Objects")))
    c.true("nothing imported", not os.path.exists(USER_LIBRARY), str(os.listdir(os.path.dirname(USER_LIBRARY))))

    # A texture, the type in any letter case, with a category; a category of another type is ignored.
    c.eq("added", library.addAsset(texture_desc(source, type="textures", category="Walls")), None)
    folder = os.path.join(USER_LIBRARY, "Textures", "Walls", "Bricks")
    c.true("contents", os.path.isfile(os.path.join(folder, "contents", "Bricks.tga")), folder)
    c.true("previews", all(os.path.isfile(os.path.join(folder, p)) for p in ["preview256.png", "preview1024.png"]))
    with open(os.path.join(folder, "info.json"), encoding="utf-8") as info:
        text = info.read()
    info = json.loads(text)["_info"]
    c.eq("description", [info["name"], info["type"], info["tags"], info["extension"]], ["Bricks", "img", ["red", "wall"], ".tga"])
    library.addAsset(texture_desc(source, name="Plain", category=7))
    c.true("a category that is no string is ignored",
           os.path.isfile(os.path.join(USER_LIBRARY, "Textures", "Plain", "contents", "Plain.tga")))

    # Removal by top-level name; other names do nothing.
    c.raises("remove by number", TypeError, "invalid argument, conversion failed", lambda: library.removeAsset(5))
    c.eq("remove nothing", library.removeAsset("Nothing Here"), None)
    library.removeAsset("Textures")
    c.true("removed", not os.path.exists(folder), folder)

    c.eq("update", library.updateLocalAssets(), None)
    c.eq("wait", library.waitForTransactions(), None)
    library.addAsset(texture_desc(source))
    c.eq("reset user contents", library.resetUserContents(), None)
    c.true("user library emptied", not os.path.exists(os.path.join(USER_LIBRARY, "Textures", "Bricks")))
    c.eq("reset contents", library.resetContents(), None)

    # A new user folder set from a script is where the library writes from then on.
    other = os.path.join(os.environ["TEST_ROOT"], "otheruser")
    qorv.getPreferences().libraryUserPath = other
    library.addAsset(texture_desc(source, name="Moved"))
    c.true("the new user folder takes new assets",
           os.path.isfile(os.path.join(other, "Textures", "Moved", "contents", "Moved.tga")), str(os.listdir(other))
           if os.path.isdir(other) else "no folder " + other)
    c.true("the old one does not", not os.path.exists(os.path.join(USER_LIBRARY, "Textures", "Moved")))


harness.run(main)
