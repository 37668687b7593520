/*
 * Keeps a transform as translation, rotation, scale and pivot, with a matrix cached beside them.
 * The components are the source: they may be edited directly, and converting to a matrix rebuilds
 * the cache when they differ from the copy taken at the last build. Assigning a matrix goes the
 * other way, splitting it into components first. Code that fills the matrix itself must update
 * that copy too, or the next conversion repeats the work.
 */
#include "scene/SceneTransform.h"

#include "core/JSONObject.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/TransformComponents.h"

#include <cmath>
#include <cstring>

namespace qorv {

// Padding bytes would make equal components compare as different, so the struct must hold the
// floats and nothing else.
static_assert(sizeof(SceneTransform::Components) == 48, "twelve floats compared and stored as raw bytes");

namespace {
bool sameComponents(const SceneTransform::Components& a, const SceneTransform::Components& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

SceneTransform::operator const matrix&() const
{
    // Comparing bytes means identical NaNs count as equal and don't force a rebuild on each call,
    // while 0 and -0 differ and cost one extra rebuild. This const conversion can write to the
    // cache.
    if (!sameComponents(components, mMatrixComponents)) {
        generateMatrix();
        mMatrixComponents = components;
    }
    return mMatrix;
}

void SceneTransform::generateMatrix() const
{
    matrix m;
    m.rotate(components.rotation.y, 1);
    m.rotate(components.rotation.x, 0);
    m.rotate(components.rotation.z, 2);
    m.scale(components.scale);
    // The translation is written straight into the matrix, so it must come before the pivot step;
    // set afterwards, it would overwrite the pivot's offset.
    m[12] = components.translation.x;
    m[13] = components.translation.y;
    m[14] = components.translation.z;
    m[15] = 1.0f;
    m.translate(-components.pivot.x, -components.pivot.y, -components.pivot.z);
    mMatrix = m;
}

// Marks the cache as current without touching mMatrix, so the caller has to bring the matrix into
// line, as the assignment below does.
void SceneTransform::generateComponents(const matrix& m)
{
    extractTransformComponents(m, components.translation, components.rotation, components.scale, components.pivot);
    mMatrixComponents = components;
}

SceneTransform& SceneTransform::operator=(const matrix& m)
{
    // The matrix is rebuilt from the components, so anything in m that they can't express is not
    // kept.
    generateComponents(m);
    generateMatrix();
    return *this;
}

bool SceneTransform::operator==(const SceneTransform& other) const
{
    return sameComponents(components, other.components);
}

void SceneTransform::write(WriteBlock& block) const
{
    // The conversion refreshes a stale cache, so the stored matrix agrees with the components
    // written after it.
    const matrix& m = *this;
    block.write("xform", m);
    block.write("xformT", components.translation);
    block.write("xformR", components.rotation);
    block.write("xformS", components.scale);
    block.write("xformP", components.pivot);
}

void SceneTransform::read(const ReadBlock& block)
{
    block.read("xform", &mMatrix);
    // The first missing part stops the reading of the rest: without xformR, xformS is not read,
    // and the components are taken from the matrix instead. The pivot is optional and doesn't
    // affect this choice.
    bool all = block.read("xformT", &components.translation);
    all = all && block.read("xformR", &components.rotation);
    all = all && block.read("xformS", &components.scale);
    block.read("xformP", &components.pivot);

    for (int k = 0; k < 3; ++k) {
        if (std::isnan(components.translation[k]))
            components.translation[k] = 0.0f;
        if (std::isnan(components.rotation[k]))
            components.rotation[k] = 0.0f;
        if (std::isnan(components.scale[k]))
            components.scale[k] = 1.0f;
    }

    // With all three parts present the components win, and the stored matrix is replaced by one
    // built from them.
    if (all) {
        mMatrixComponents = components;
        generateMatrix();
    } else if (!extractTransformComponents(mMatrix, components.translation, components.rotation, components.scale,
                                           components.pivot)) {
        // A matrix with non-numbers says nothing usable: keep the components and
        // make the matrix from them, so the cache never holds NaN.
        generateMatrix();
        mMatrixComponents = components;
    } else {
        mMatrixComponents = components;
    }
}

JSONObject SceneTransform::Components::toJSON(JSONObject object) const
{
    if (!object.isValid())
        object.initStorage();
    object.setVec3("translation", &translation.x);
    object.setVec3("rotation", &rotation.x);
    object.setVec3("scale", &scale.x);
    object.setVec3("pivot", &pivot.x);
    return object;
}

void SceneTransform::Components::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return;
    object.getVec3("translation", &translation.x);
    object.getVec3("rotation", &rotation.x);
    object.getVec3("scale", &scale.x);
    object.getVec3("pivot", &pivot.x);
}

JSONObject SceneTransform::toJSON(JSONObject object) const
{
    if (!object.isValid())
        object.initStorage();
    components.toJSON(object.createObject("components"));
    return object;
}

void SceneTransform::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return;
    components.fromJSON(object.getObject("components"));
    // Built at once and marked current, so the next conversion finds nothing to do.
    generateMatrix();
    mMatrixComponents = components;
}

}  // namespace qorv
