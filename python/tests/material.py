# qorv.Material and qorv.MaterialSubroutine: making, finding and renaming materials,
# slots and their subroutines, fields by name, assignment to sub-meshes.
import os

import harness
import qorv

ROOT = os.environ["TEST_ROOT"]
TAKEN = ("Couldn't create Material, a Material with the same name already exists. Use qorv.findMaterial, to get "
         "Existing Materials.")
MATERIAL_TEXT = ("@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
                 "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                 "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
                 "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRTexture = SRTextureUv\n@End\n"
                 "@Sub SRMerge = SRMerge\n@End\n")
UNKNOWN_SLOT = "Unknown subroutine, name must be valid subroutine name in UI."


def making_and_naming(c):
    qorv.newScene()
    c.eq("nothing selected", (qorv.getSelectedMaterial(), qorv.getSelectedMaterialGroup()), (None, None))
    before = [m.name for m in qorv.getAllMaterials()]
    first = qorv.Material()
    second = qorv.Material()
    c.eq("unnamed materials", (first.name, second.name), ("Material 1", "Material 2"))
    c.eq("type", type(first), qorv.Material)
    c.raises("taken name", NameError, TAKEN, lambda: qorv.Material("Material 1"))
    c.eq("nothing made", len(qorv.getAllMaterials()), len(before) + 2)
    wood = qorv.Material(name="Wood")
    c.eq("found", qorv.findMaterial("Wood").name, "Wood")
    c.raises("not found", ReferenceError, "Unable to find Material: Nope", lambda: qorv.findMaterial("Nope"))
    c.eq("name order", [m.name for m in qorv.getAllMaterials() if m.name in ("Wood", "Material 1")],
         ["Material 1", "Wood"])

    for bad in ("", "_hidden"):
        c.raises("rename to %r" % bad, NameError, "Invalid Material Name", lambda: setattr(wood, "name", bad))
    c.eq("name kept", wood.name, "Wood")
    # Taking another material's name would drop that one from the scene.
    c.raises("rename onto a taken name", NameError, None, lambda: setattr(wood, "name", "Material 1"))
    c.eq("other kept", qorv.findMaterial("Material 1").name, "Material 1")
    wood.name = "Oak"
    c.raises("old name gone", ReferenceError, None, lambda: qorv.findMaterial("Wood"))
    c.eq("new name found", qorv.findMaterial("Oak").name, "Oak")
    stale = qorv.findMaterial("Oak")
    wood.name = "Pine"
    c.raises("stale wrapper", ValueError, "invalid material", lambda: stale.getGroup())
    c.raises("stale wrapper slot", TypeError, "The Material doesn't exist anymore", lambda: stale.albedo)
    c.eq("no group", wood.getGroup(), "")
    wood.setGroup("Woods")
    qorv.findMaterial("Material 1").setGroup("Woods")
    c.eq("grouped", (wood.getGroup(), qorv.findMaterial("Material 1").getGroup()), ("Woods", "Woods"))
    wood.setGroup("")
    c.eq("ungrouped", wood.getGroup(), "")
    c.raises("setKeyframe needs its style", TypeError, None, lambda: wood.setKeyframe())
    wood.setKeyframe("")
    wood.setKeyframe("step")

    c.raises("missing file", FileNotFoundError, "Couldn't import Material",
             lambda: qorv.Material("Imported", ROOT + "/missing.lqmat"))
    c.raises("missing file made nothing", ReferenceError, None, lambda: qorv.findMaterial("Imported"))

    # A material file read back: named after the file, numbered when that name is taken.
    with open(ROOT + "/Copper.lqmat", "w") as out:
        out.write(MATERIAL_TEXT)
    c.eq("imported by file name", qorv.importMaterial(ROOT + "/Copper.lqmat").name, "Copper")
    c.eq("imported again", qorv.importMaterial(ROOT + "/Copper.lqmat").name, "Copper2")
    c.eq("imported under a name", qorv.importMaterial(ROOT + "/Copper.lqmat", "Bronze").albedo.name, "Albedo")
    c.raises("empty path", FileNotFoundError, "invalid path", lambda: qorv.importMaterial(""))
    with open(ROOT + "/bad.lqmat", "w") as out:
        out.write("not a material")
    c.eq("not a material", qorv.importMaterial(ROOT + "/bad.lqmat"), None)

    copy = wood.duplicate()
    c.eq("duplicate name", copy.name, "Pine (1)")
    c.eq("named duplicate", wood.duplicate("Cedar").name, "Cedar")
    c.raises("duplicate onto a taken name", Exception, "Unable to duplicate Material", lambda: wood.duplicate("Cedar"))

    # Exported and read back; an empty path is refused.
    wood.albedo.setField("Color", [0.25, 0.5, 0.75])
    wood.exportFile(ROOT + "/Pine.lqmat")
    back = qorv.importMaterial(ROOT + "/Pine.lqmat", "PineBack")
    c.eq("exported colour", [round(v, 4) for v in back.albedo.getField("Color")], [0.25, 0.5, 0.75])
    c.raises("empty export path", TypeError, "Path must not be empty", lambda: wood.exportFile(""))

    # A preview of the material on the ball; None for a size no image has.
    preview = wood.renderPreview(16, 16)
    c.eq("preview format", preview.getPixelFormat(), "PIXEL_FORMAT_BGRA8")
    c.eq("no preview of 0 pixels", wood.renderPreview(0, 16), None)
    c.eq("no preview above the device's limit", wood.renderPreview(16385, 16), None)
    c.eq("docstring", qorv.Material.__doc__, "Material")
    c.eq("subroutine docstring", qorv.MaterialSubroutine.__doc__, "Material Subroutine")
    c.raises("subroutines are not made by calling", TypeError, None, lambda: qorv.MaterialSubroutine())


def slots_and_fields(c):
    qorv.newScene()
    red = qorv.Material("Red")
    blue = qorv.Material("Blue")
    c.eq("albedo kind", red.getSubroutine("ALBEDO").name, "Albedo")
    c.eq("case-insensitive alias", red.getSubroutine("Emissive"), None)
    c.raises("unknown slot", IndexError, UNKNOWN_SLOT, lambda: red.getSubroutine("subdivision"))
    c.raises("unknown slot on set", IndexError, UNKNOWN_SLOT, lambda: red.setSubroutine("subdivision", "Albedo"))

    albedo = red.albedo
    c.true("field names", "Color" in albedo.getFieldNames(), repr(albedo.getFieldNames()))
    albedo.setField("Color", [2, -1, 0.5])
    c.eq("colour clamped", albedo.getField("Color"), [1.0, 0.0, 0.5])
    c.raises("two-item colour", TypeError, None, lambda: albedo.setField("Color", [1, 0]))
    c.eq("colour kept", albedo.getField("Color"), [1.0, 0.0, 0.5])
    c.raises("missing field", NameError, "MatField not found", lambda: albedo.getField("Nope"))
    c.raises("name is read-only", ValueError, "MaterialSubroutine.name cannot be set.",
             lambda: setattr(albedo, "name", "x"))
    c.eq("empty texture", albedo.getField("Albedo Map"), None)
    albedo.setField("Albedo Map", "")
    c.eq("cleared texture", albedo.getField("Albedo Map"), None)

    # Same class: the fields are copied; an empty slot gets a new subroutine of the class.
    blue.albedo = albedo
    c.eq("copied colour", blue.albedo.getField("Color"), [1.0, 0.0, 0.5])
    c.true("not the same object", blue.albedo is not albedo, "")
    blue.setSubroutine("emission", "Emissive")
    c.eq("emission set", blue.emission.name, "Emissive")
    blue.setSubroutine("emission", "No Such Shader")
    c.eq("unknown shader empties the slot", blue.emission, None)
    red.setSubroutine("emissive", "Emissive")
    red.emission.setField("Intensity", 7.5)
    blue.emission = red.emission
    c.eq("new subroutine in empty slot", blue.emission.name, "Emissive")
    c.eq("its fields copied", round(blue.emission.getField("Intensity"), 5), 7.5)
    c.raises("slot needs a subroutine", TypeError, None, lambda: setattr(blue, "albedo", 3))


def assignment(c):
    qorv.newScene()
    steel = qorv.Material("Steel")
    obj = qorv.MeshObject()
    obj.mesh = qorv.Mesh([0, 1, 2, 0, 2, 3], [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0])
    first = obj.addSubmesh("first")
    c.eq("Default without a material", first.material.name, "Default")
    given = obj.addSubmesh("given", steel)
    c.eq("given material", given.material.name, "Steel")
    c.raises("not a material", TypeError, None, lambda: obj.addSubmesh("third", 3))
    steel.assign(obj, False)
    c.eq("mesh object alone", [o.name for o in steel.getAssignedObjects()], ["given"])
    steel.assign(obj)
    c.eq("every sub-mesh below", [o.name for o in steel.getAssignedObjects()], ["first", "given"])
    c.raises("needs a scene object", TypeError, None, lambda: steel.assign(3))
    first.material = qorv.findMaterial("Default")
    c.eq("set material", first.material.name, "Default")
    c.raises("material needs a qorv.Material", TypeError, None, lambda: setattr(first, "material", "Steel"))
    steel.destroy()
    c.raises("destroyed", ReferenceError, None, lambda: qorv.findMaterial("Steel"))
    c.eq("orphan gets the Default", given.material.name, "Default")
    c.raises("destroyed twice", ValueError, "invalid material", lambda: steel.destroy())


def main(c):
    making_and_naming(c)
    slots_and_fields(c)
    assignment(c)


harness.run(main)
