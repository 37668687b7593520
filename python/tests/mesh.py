# qorv.Mesh from lists, its wireframe and attributes; mesh objects and sub-meshes.
import harness
import qorv

QUAD = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]
TWO = [0, 1, 2, 0, 2, 3]
VCOUNT = "The vertices must be given as a list of float groups of 3 ( e.g. [x,y,z, x,y,z] ) and match the initial Vertex Count"
TSHAPE = "The Triangles must be given as a list of int groups of 3 ( e.g. [0,1,2, 1,3,2] )"
OUTSIDE = "The Triangles point outside of the vertex Array"
RANGE = "The extended Polygon groups must lie within the triangles, must not overlap and hold at most 4094 triangles each"


def mesh_data(c):
    one = qorv.Mesh([0, 1, 2], [0, 0, 0, 1, 0, 0, 0, 1, 0])
    c.eq("uvs default", one.uvs, [0.0] * 6)
    c.eq("normals computed", [round(v, 5) for v in one.normals], [0.0, 0.0, 1.0] * 3)
    c.true("tangents computed", one.tangents is not None and len(one.tangents) == 9, repr(one.tangents))
    c.true("bitangents computed", one.bitangents is not None and len(one.bitangents) == 9, "")
    c.eq("no colors", one.colors, None)
    one.colors = [1, 0, 0, 1] * 3
    c.eq("colors back", one.colors, [1.0, 0.0, 0.0, 1.0] * 3)
    c.raises("colors of wrong length", ValueError,
             "The Colors must be given as a list of float groups of 4 ( e.g. [x,y,z,w, x,y,z,w] ) and match the initial Vertex Count",
             lambda: setattr(one, "colors", [1.0] * 3))
    c.raises("10 floats", ValueError, VCOUNT, lambda: qorv.Mesh([0, 1, 2], [0.0] * 10))
    c.raises("two items", ValueError, TSHAPE, lambda: qorv.Mesh([0, 1], [0.0] * 9))
    c.raises("partial triangle", ValueError, TSHAPE, lambda: qorv.Mesh([0, 1, 2, 0], [0.0] * 9))
    c.raises("index outside", ValueError, OUTSIDE, lambda: qorv.Mesh([0, 1, 3], [0.0] * 9))
    c.raises("negative index", ValueError, None, lambda: qorv.Mesh([0, -1, 2], [0.0] * 9))
    c.raises("string vertex", ValueError, VCOUNT, lambda: qorv.Mesh([0, 1, 2], [0.0] * 8 + ["x"]))
    c.raises("tuple triangles", ValueError, TSHAPE, lambda: qorv.Mesh((0, 1, 2), [0.0] * 9))
    c.raises("wireframe outside", ValueError, "The wireframe points outside of the vertex Array",
             lambda: qorv.Mesh([0, 1, 2], [0.0] * 9, wireframe=[0, 3]))
    table = [("group past the triangles", [1, 2]), ("overlapping groups", [0, 2, 1, 1]),
             ("empty group", [0, 0]), ("too many triangles", [0, 5000])]
    for name, groups in table:
        c.raises(name, ValueError, RANGE, lambda: qorv.Mesh(TWO, QUAD, polygons=groups))
    c.raises("polygons not ints", ValueError, None, lambda: qorv.Mesh(TWO, QUAD, polygons=[0, "a"]))

    # Wireframe sizes show through a sub-mesh of the whole mesh: 2 x index count unless
    # groups merge triangles.
    quad = qorv.Mesh(TWO, QUAD, polygons=[0, 2])
    c.eq("polygons read back", quad.polygons, [0, 2])
    plain = qorv.Mesh(TWO, QUAD, polygons=[])
    c.eq("empty polygons", plain.polygons, [])
    c.eq("keywords", qorv.Mesh(vertices=QUAD, triangles=TWO).triangles, TWO)
    c.raises("index equal to the vertex count", ValueError, OUTSIDE,
             lambda: setattr(plain, "triangles", [0, 1, 2, 0, 2, 4]))
    c.eq("clamped index", plain.triangles, [0, 1, 2, 0, 2, 3])
    c.eq("vertices back", plain.vertices, [float(v) for v in QUAD])
    c.raises("triangles of wrong length", ValueError, None, lambda: setattr(plain, "triangles", [0, 1, 2]))
    c.raises("delete", TypeError, "Cannot delete the attribute", lambda: delattr(plain, "vertices"))

    class Tagged(qorv.Mesh):
        pass

    tagged = Tagged([0, 1, 2], [0.0] * 9)
    tagged.tag = "kept"
    c.eq("subclass instance", (type(tagged), tagged.tag, tagged.triangles), (Tagged, "kept", [0, 1, 2]))
    del tagged
    return quad


def mesh_objects(c, quad):
    qorv.newScene()
    obj = qorv.MeshObject()
    c.eq("type", type(obj), qorv.MeshObject)
    c.eq("name", obj.name, "Mesh")
    c.eq("no mesh", obj.mesh, None)
    c.raises("no mesh sub-mesh", ValueError, "No Mesh", lambda: obj.addSubmesh("s"))
    c.raises("not a mesh", TypeError, "The attribute value must be a Mesh", lambda: setattr(obj, "mesh", 3))
    # 36 indices: six quads made of twelve triangles.
    vertices = []
    triangles = []
    for q in range(6):
        base = len(vertices) // 3
        vertices += [q, 0, 0, q + 1, 0, 0, q + 1, 1, 0, q, 1, 0]
        triangles += [base, base + 1, base + 2, base, base + 2, base + 3]
    obj.mesh = qorv.Mesh(triangles, vertices)
    shared = obj.mesh
    shared.vertices = [v * 2 for v in vertices]
    c.eq("shared data", obj.mesh.vertices[:3], [0.0, 0.0, 0.0])
    c.eq("shared data changes", obj.mesh.vertices[3], 2.0)
    whole = obj.addSubmesh("whole")
    c.eq("sub type", type(whole), qorv.SubMeshObject)
    c.eq("whole range", [whole.startIndex, whole.indexCount], [0, 36])
    c.eq("sub parent", whole.parent, obj)
    c.raises("count past the end", ValueError, "Index Count out of Bounds", lambda: obj.addSubmesh("a", None, 30, 10))
    c.raises("negative start", ValueError, "Start Index out of Bounds", lambda: obj.addSubmesh("a", None, -1))
    part = obj.addSubmesh("part", None, 6, 12)
    part.startIndex = 12
    c.eq("start keeps count", [part.startIndex, part.indexCount], [12, 12])
    part.indexCount = 24
    c.eq("count keeps start", [part.startIndex, part.indexCount], [12, 24])
    c.raises("range past the mesh", ValueError, "Index Count out of Bounds", lambda: setattr(part, "indexCount", 30))
    c.eq("range kept", part.indexCount, 24)
    c.eq("SubMeshObject() makes a group", type(qorv.SubMeshObject()), qorv.TransformObject)
    c.raises("unhashable mesh object", TypeError, None, lambda: {obj})
    c.eq("tangent space", obj.tangentSpace, "Quorvane")
    obj.tangentSpace = "MiKK"
    c.eq("tangent space set", obj.tangentSpace, "Mikk")
    obj.tangentSpace = "Custom"
    c.eq("unknown text ignored", obj.tangentSpace, "Mikk")
    obj.castShadows = False
    obj.cullBackFaces = False
    obj.invisibleToCamera = True
    obj.fixMirroredTangents = True
    c.eq("flags", [obj.castShadows, obj.cullBackFaces, obj.invisibleToCamera, obj.fixMirroredTangents],
         [False, False, True, True])
    bounds = obj.getBounds()
    c.true("mesh bounds", bounds is not None and len(bounds) == 2, repr(bounds))
    c.eq("all objects include the mesh", obj in qorv.getAllObjects(), True)
    quad_obj = qorv.MeshObject()
    quad_obj.mesh = quad
    c.eq("quad polygons travel", quad_obj.mesh.polygons, [0, 2])


def subdivision(c):
    obj = qorv.MeshObject()
    obj.mesh = qorv.Mesh(TWO, QUAD, polygons=[0, 2])
    c.eq("defaults", [obj.subdivisionEnabled, obj.subdivisionMode, obj.subdivisionLevel,
                      obj.subdivisionSharpenCorners, obj.subdivisionWireframeMode,
                      obj.subdivisionGeometryReduction, obj.subdivisionSmoothing],
         [False, "Catmull-Clark", 1, True, "Isolines", "None", 1.0])
    obj.subdivisionEnabled = True
    c.eq("level 1 of a quad", len(obj.mesh.triangles), 24)
    obj.subdivisionLevel = 3
    c.eq("level 3 of a quad", len(obj.mesh.triangles), 64 * 6)
    obj.subdivisionLevel = 0
    c.eq("level 0 is stored as 1", obj.subdivisionLevel, 1)
    c.eq("level 1 again", len(obj.mesh.triangles), 24)
    obj.subdivisionWireframeMode = "POLYGONS"
    c.eq("wireframe mode", obj.subdivisionWireframeMode, "Polygons")
    obj.subdivisionWireframeMode = "lines"
    c.eq("unknown wireframe mode ignored", obj.subdivisionWireframeMode, "Polygons")
    obj.subdivisionMode = "regular"
    c.eq("mode", obj.subdivisionMode, "Regular")
    points = [obj.mesh.vertices[i:i + 3] for i in range(0, len(obj.mesh.vertices), 3)]
    c.true("regular level 1 has the edge midpoint", [0.5, 0.0, 0.0] in points, repr(points))
    obj.subdivisionMode = "Bézier"
    c.eq("unknown mode ignored", obj.subdivisionMode, "Regular")
    obj.subdivisionMode = "catmull-clark"
    obj.subdivisionGeometryReduction = "high"
    c.eq("reduction stored", obj.subdivisionGeometryReduction, "High")
    c.eq("high shows the flat quad whole", len(obj.mesh.triangles), 6)
    obj.subdivisionMode = "Regular"
    c.eq("regular clears the reduction", obj.subdivisionGeometryReduction, "None")
    obj.subdivisionSharpenCorners = False
    c.eq("sharpen corners", obj.subdivisionSharpenCorners, False)
    obj.subdivisionMode = "PN Triangles"
    c.eq("PN triangles have a level of their own", obj.subdivisionLevel, 0)
    obj.subdivisionLevel = 2
    c.eq("PN level 2 of two triangles", len(obj.mesh.triangles), 2 * 9 * 3)
    obj.subdivisionSmoothing = 0.0
    c.eq("smoothing 0 keeps the flat quad", {round(z, 6) for z in obj.mesh.vertices[2::3]}, {0.0})
    for bad in (float("nan"), -0.5, 1.5):
        c.raises("smoothing %r refused" % bad, ValueError, "subdivisionSmoothing must be a number from 0 to 1",
                 lambda: setattr(obj, "subdivisionSmoothing", bad))
    c.eq("a refused smoothing keeps the last", obj.subdivisionSmoothing, 0.0)
    obj.subdivisionMode = "Catmull-Clark"
    obj.subdivisionEnabled = False
    c.eq("original back", obj.mesh.triangles, TWO)
    c.raises("level must be an int", TypeError, None, lambda: setattr(obj, "subdivisionLevel", "two"))


def main(c):
    quad = mesh_data(c)
    mesh_objects(c, quad)
    subdivision(c)


harness.run(main)
