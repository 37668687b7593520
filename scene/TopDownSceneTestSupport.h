#pragma once

// The scene the traced renderers' device tests look at: a unit sphere resting on a plane,
// seen straight down through an orthographic camera, each mesh one object with one
// sub-mesh.

#include "core/SmartReference.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/Light.h"
#include "render/SceneRenderTypes.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv::testing {

// Positions, normals (those of the exact surface) and, when given, texture coordinates;
// two wireframe indices, so the sub-mesh has a wireframe range.
inline SmartReference<Mesh> topDownMesh(const std::vector<float>& p, const std::vector<float>& n,
                                        const std::vector<uint32_t>& idx, const std::vector<float>& uv = {})
{
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{uint32_t(idx.size()), uint32_t(p.size() / 3), 0, false}));
    std::memcpy(mesh->allocIndices(uint32_t(idx.size())), idx.data(), idx.size() * 4);
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), p.data(), p.size() * 4);
    std::memcpy(mesh->allocAttrib(Mesh::AttribNormal, 3), n.data(), n.size() * 4);
    if (!uv.empty())
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uv.data(), uv.size() * 4);
    uint32_t* wire = mesh->allocWireframeIndices(2);
    wire[0] = 0;
    wire[1] = 1;
    return mesh;
}

// A sphere of 64 segments x 32 rings resting on the plane y = 0 at (x, 0, 0): of radius
// `radius`, centred that far above it.
inline SmartReference<Mesh> topDownSphere(float x = 0.0f, float radius = 1.0f)
{
    constexpr uint32_t rings = 32, segments = 64;
    std::vector<float> p, n;
    std::vector<uint32_t> idx;
    for (uint32_t r = 0; r <= rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const float theta = float(M_PI) * float(r) / float(rings);
            const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
            const float d[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            p.insert(p.end(), {d[0] * radius + x, (d[1] + 1.0f) * radius, d[2] * radius});
            n.insert(n.end(), {d[0], d[1], d[2]});
        }
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
            idx.insert(idx.end(), {a, b, a + segments, b, b + segments, a + segments});
        }
    return topDownMesh(p, n, idx);
}

// The plane y = 0, 10 x 10, facing up; with `texCoords`, texture coordinates
// (x + 5, z + 5) / 10.
inline SmartReference<Mesh> topDownPlane(bool texCoords)
{
    const std::vector<float> p = {-5, 0, -5, -5, 0, 5, 5, 0, 5, 5, 0, -5};
    const std::vector<float> n = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    if (!texCoords)
        return topDownMesh(p, n, {0, 1, 2, 0, 2, 3});
    return topDownMesh(p, n, {0, 1, 2, 0, 2, 3}, {0, 0, 0, 1, 1, 1, 1, 0});
}

// The camera five units up, looking down -y with +x to the right, orthographic over
// x, z in [-4, 4] on `size` x `size` pixels; one sample a pixel unfiltered, and the
// colour in half floats (with alpha), read back as such.
inline void lookStraightDown(SceneRenderOptions& options, uint32_t size)
{
    options.view.width = options.view.height = size;
    options.view.projection = View::kOrthographic;
    options.view.orthoHeight = 8.0f;
    options.view.nearPlane = 0.1f;
    options.view.farPlane = 100.0f;
    matrix& m = options.view.transform;
    m[5] = 0.0f, m[6] = -1.0f;
    m[9] = 1.0f, m[10] = 0.0f;
    m[13] = 5.0f;
    options.sampleFilter = 0;
    options.outputAlpha = true;
}

// A mesh object named `name` with one sub-mesh of `material` (null: none) over the
// whole mesh, added to the scene.
inline SmartReference<MeshSceneObject> addTopDownObject(Scene& scene, const SmartReference<Mesh>& mesh,
                                                        const char* name, const SmartReference<Material>& material)
{
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    object->name = name;
    scene.addObject(object);
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    sub->name = name;
    object->addChild(sub.get(), false);
    sub->setSubMesh(material, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    return object;
}

// A material of one albedo colour and no other slot (no material program): the traced
// passes shade it as a Lambertian surface.
inline SmartReference<Material> topDownLambert(float albedo)
{
    SmartReference<Material> material(new Material());
    bool changed = false;
    material->setSubroutine("Albedo", 2, &changed, false);
    const float c[3] = {albedo, albedo, albedo};
    if (MaterialSubroutine* slot = material->getSubroutine(2))
        slot->setValueColor("Color", c, 0);
    return material;
}

// A rough metal (GGX over a white albedo, metalness 1) of the given roughness, built: the
// traced passes shade it by its material program. Null when a slot would not take its value.
inline SmartReference<Material> topDownRoughMetal(float roughness)
{
    SmartReference<Material> metal = topDownLambert(1.0f);
    bool changed = false;
    metal->setSubroutine("Merge", 15, &changed, false);
    metal->setSubroutine("GGX", 5, &changed, false);
    metal->setSubroutine("Roughness", 6, &changed, false);
    metal->setSubroutine("Metalness", 7, &changed, false);
    MaterialSubroutine* rough = metal->getSubroutine(6);
    MaterialSubroutine* metalness = metal->getSubroutine(7);
    if (!rough || !rough->setValueFloat("Roughness", roughness, 0) || !metalness ||
        !metalness->setValueFloat("Metalness", 1.0f, 0))
        return SmartReference<Material>();
    metal->build();
    return metal;
}

// Glass of refractive index 1 (the view ray goes straight through) tinted by its albedo,
// built; null when a slot would not take its value.
inline SmartReference<Material> topDownGlass(float r, float g, float b)
{
    SmartReference<Material> glass = topDownLambert(1.0f);
    const float tint[3] = {r, g, b};
    glass->getSubroutine(2)->setValueColor("Color", tint, 0);
    bool changed = false;
    glass->setSubroutine("Merge", 15, &changed, false);
    glass->setSubroutine("Refraction", 4, &changed, false);
    MaterialSubroutine* refraction = glass->getSubroutine(4);
    if (!refraction || !refraction->setValueBool("Derive Refractive Index from Reflectivity", false, 0) ||
        !refraction->setValueFloat("Refractive Index", 1.0f, 0))
        return SmartReference<Material>();
    glass->build();
    return glass;
}

// A distant light of brightness 1 shining straight down onto the top-down scenes.
inline Light topDownSun()
{
    Light sun;
    sun.type = Light::Directional;
    sun.brightness = 1.0f;
    float* m = sun.transform.m;
    m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f;
    m[4] = 0.0f, m[5] = 0.0f, m[6] = -1.0f;
    m[8] = 0.0f, m[9] = 1.0f, m[10] = 0.0f;
    return sun;
}

// A half float's value (the colour the renderers' backings read back).
inline float topDownHalf(uint16_t h)
{
    const int exponent = (h >> 10) & 31, mantissa = h & 1023;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 31)
        return mantissa ? NAN : sign * INFINITY;
    if (exponent == 0)
        return sign * std::ldexp(float(mantissa), -24);
    return sign * std::ldexp(float(mantissa | 1024), exponent - 25);
}

// The spots a shadow catcher under topDownSun beside the unit sphere is read at (the top-down
// view's x, z, a radius): away from the sphere, in the sun's shadow beside it, the
// shadowed and the lit side of its foot.
struct CatcherSpot {
    double x, z, r;
    bool sunShadow;  // in the sphere's shadow from the sun
    const char* name;
};
inline constexpr CatcherSpot kCatcherSpots[] = {{3.0, 3.0, 0.4, false, "away"},
                                                {-1.6, 0.0, 0.15, true, "sun's shadow"},
                                                {-1.15, 0.0, 0.05, true, "shadowed foot"},
                                                {1.15, 0.0, 0.08, false, "lit foot"}};

}  // namespace qorv::testing
