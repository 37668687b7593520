/*
 * Keeps a brush's projection settings in range, hashes them, carries edits from one brush to
 * another and converts them to and from JSON. Edits end with checkBounds, since adding differences
 * can leave the range. Reading JSON stores the values as they come, so the range check is a
 * separate call there.
 */
#include "paint/BrushProjectionSettings.h"

#include "core/Hash.h"

#include <algorithm>
#include <cmath>

namespace qorv {

void BrushProjectionSettings::checkBounds()
{
    if (projectionMode > 5)
        projectionMode = 1;
    if (sizeMode > 1)
        sizeMode = 0;
    // The finite test comes first because std::clamp passes a NaN through. An infinite value also
    // takes the default, not the nearer limit.
    falloffAmount = std::isfinite(falloffAmount) ? std::clamp(falloffAmount, 0.0f, 1.0f) : 0.7f;
    maxAngle = std::isfinite(maxAngle) ? std::clamp(maxAngle, 0.01f, 180.0f) : 90.0f;
}

uint64_t BrushProjectionSettings::getHash() const
{
    Hash h;
    // The mixing order is part of the result: reordering or adding fields changes the hashes of
    // unchanged settings.
    h.mix(projectionMode).mix(sizeMode).mix(singleMesh).mix(falloffAmount).mix(maxAngle);
    h.mix(refNormal).mix(normalMode).mix(distortionCompensation).mix(occlusion);
    return h.value;
}

void BrushProjectionSettings::applyDelta(const BrushProjectionSettings& before, const BrushProjectionSettings& after)
{
    if (after.projectionMode != before.projectionMode)
        projectionMode = after.projectionMode;
    if (after.sizeMode != before.sizeMode)
        sizeMode = after.sizeMode;
    if (after.refNormal != before.refNormal)
        refNormal = after.refNormal;
    if (after.normalMode != before.normalMode)
        normalMode = after.normalMode;
    if (after.singleMesh != before.singleMesh)
        singleMesh = after.singleMesh;
    // Adding the difference keeps this brush's own offset: an edit from 0.5 to 0.7 turns 0.2 into
    // 0.4, and 0.9 into 1.1, which checkBounds cuts to 1.
    falloffAmount += after.falloffAmount - before.falloffAmount;
    maxAngle += after.maxAngle - before.maxAngle;
    checkBounds();
}

JSONObject BrushProjectionSettings::toJSON() const
{
    JSONObject json;
    json.initStorage();
    json.set("projectionMode", int(projectionMode));
    json.set("sizeMode", int(sizeMode));
    json.set("falloffAmount", falloffAmount);
    json.set("maxAngle", maxAngle);
    json.set("distortionCompensation", distortionCompensation);
    json.set("occlusion", occlusion);
    json.set("normalMode", int(normalMode));
    json.set("singleMesh", singleMesh);
    return json;
}

void BrushProjectionSettings::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return;
    // The byte-sized codes are read through an int; it is shared between keys and used only after
    // get reports a value.
    int code = 0;
    if (object.get("projectionMode", code))
        projectionMode = static_cast<uint8_t>(code);
    if (object.get("sizeMode", code))
        sizeMode = static_cast<uint8_t>(code);
    object.get("falloffAmount", falloffAmount);
    object.get("maxAngle", maxAngle);
    object.get("distortionCompensation", distortionCompensation);
    object.get("occlusion", occlusion);
    if (object.get("normalMode", code))
        normalMode = static_cast<uint8_t>(code);
    object.get("singleMesh", singleMesh);
}

}  // namespace qorv
