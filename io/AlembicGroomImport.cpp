/*
 * Turns an Alembic curves node into a hair object of the scene. The translator samples the node
 * through abc::translateGroom, logs what that call had to mend, and repacks its flat float arrays
 * into a CurveDesc. createAlembicHairObject runs it at time 0, hands the result to a new
 * HairSceneObject, and adds one sub-mesh spanning the mesh which that object then reports. Outputs
 * are written only on success, so a failed sample leaves the caller's description and width mode
 * as they were.
 */
#include "io/AlembicGroomImport.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "io/alembic/AbcGroom.h"
#include "material/MaterialSet.h"
#include "scene/HairSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <string>
#include <utility>

namespace qorv {

namespace {

// The material every imported groom shares, made once per scene under this name.
constexpr const char* kGroomMaterialName = "Groom";
constexpr const char* kGroomMaterialText = "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n"
                                           "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
                                           "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n"
                                           "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                                           "@Sub SRReflectivity = SRReflectivitySpecularMap\n@End\n\n"
                                           "@Sub SRReflection = SRReflectionHair\n@End\n\n"
                                           "@Sub SRTexture = SRTextureUv\n@End\n\n"
                                           "@Sub SRMerge = SRMerge\n@End\n";

}  // namespace

bool GroomTranslator::translate(const abc::Node& node, double time, CurveDesc& out, uint32_t& widthMode)
{
    if (!node.isCurves)
        return false;
    abc::GroomDesc groom;
    abc::GroomNotes notes;
    std::string error;
    if (!abc::translateGroom(node.object, time, groom, notes, error))
        return false;
    // The notes are read only after a successful translation, so a node that fails adds no
    // warnings here.
    if (notes.widthTooSmall)
        Log::warning("Strand width is too small, setting it to 1.0");
    if (notes.missingWidths)
        Log::warning("Alembic curves \"%s\": widths are missing, strands get width 1.0", node.name.c_str());
    if (notes.uniformKnots)
        Log::warning("Alembic curves \"%s\": knots are missing, uniform knots are used", node.name.c_str());
    if (notes.droppedCurves)
        Log::warning("Alembic curves \"%s\": %u curves run past the points and are left out", node.name.c_str(),
                     notes.droppedCurves);

    CurveDesc desc;
    desc.type = groom.curveType;
    desc.basis = groom.curveBasis;
    desc.gpuEvaluable = groom.gpuEvaluable;
    // Four floats make one control point, so 12 floats give 3 points. The integer division drops
    // an incomplete tail, which keeps p[3] inside the array.
    desc.controlPoints.resize(groom.points.size() / 4);
    for (uint64_t i = 0; i < desc.controlPoints.size(); ++i) {
        const float* p = &groom.points[i * 4];
        desc.controlPoints[i] = vec4(p[0], p[1], p[2], p[3]);
    }
    desc.curves.resize(groom.segments.size());
    for (uint64_t i = 0; i < desc.curves.size(); ++i) {
        const abc::GroomSegment& s = groom.segments[i];
        desc.curves[i] = CurveSegment{s.start, s.count, s.knotStart, s.knotCount};
    }
    desc.knots.resize(groom.knots.size());
    for (uint64_t i = 0; i < desc.knots.size(); ++i)
        desc.knots[i] = groom.knots[i];
    desc.rootUVs.resize(groom.rootUVs.size() / 2);
    for (uint64_t i = 0; i < desc.rootUVs.size(); ++i)
        desc.rootUVs[i] = vec2(groom.rootUVs[i * 2], groom.rootUVs[i * 2 + 1]);
    // Three floats make one colour, so 6 floats give 2; a groom without colours leaves the list
    // empty.
    desc.colors.resize(groom.vertexColors.size() / 3);
    for (uint64_t i = 0; i < desc.colors.size(); ++i) {
        const float* c = &groom.vertexColors[i * 3];
        desc.colors[i] = vec3(c[0], c[1], c[2]);
    }
    out = std::move(desc);
    widthMode = groom.widthMode;
    return true;
}

SmartReference<HairSceneObject> createAlembicHairObject(const abc::Node& node, SceneObject* parent)
{
    if (!parent)
        return nullptr;
    CurveDesc desc;
    uint32_t widthMode = 0;
    // Translated before any object is made, so a node without curves leaves the parent untouched.
    if (!GroomTranslator::translate(node, 0.0, desc, widthMode))
        return nullptr;
    Scene* scene = parent->scene;
    SmartReference<HairSceneObject> hair(new HairSceneObject(scene));
    // Must come before getMesh below, because the index counts are taken from the mesh the object
    // holds after this call.
    hair->setCurveDesc(std::move(desc), widthMode);
    hair->name = node.name;
    const Mesh* strands = hair->getMesh().get();
    // Without a mesh both counts are 0 and the sub-mesh covers an empty range.
    const uint32_t indexCount = strands ? strands->indexCount : 0;
    const uint32_t outlineCount = strands ? strands->wireframeIndexCount : 0;
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
    sub->name = "Curve Geometry";
    hair->addChild(sub.get(), true);
    SmartReference<Material> material =
        scene ? scene->materials.create(kGroomMaterialName, kGroomMaterialText, true, false) : nullptr;
    sub->setMaterial(material, false);
    sub->setSubMesh(material, 0, indexCount, 0, outlineCount);
    hair->flags |= SceneObject::FlagCollapsed;
    // Attached last, so the hair object joins the parent with its sub-mesh and material already in
    // place.
    parent->addChild(hair.get(), true);
    return hair;
}

}  // namespace qorv
