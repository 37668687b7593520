#include "paint/transfer/CloneStampTool.h"

#include "scene/SubMeshSceneObject.h"

namespace qorv {

CloneStampTool& CloneStampTool::instance()
{
    static CloneStampTool tool;
    return tool;
}

void CloneStampTool::takeSubMeshId(SurfaceContact& contact)
{
    contact.cSMID = contact.subMesh ? contact.subMesh->id : 0;
}

void CloneStampTool::setCloneStampContact(const SurfaceContact& contact, bool alsoAnchor, bool resolveId)
{
    mSourceContact = contact;
    if (resolveId)
        takeSubMeshId(mSourceContact);
    if (alsoAnchor)
        mAnchorContact = mSourceContact;
}

bool CloneStampTool::selectSourcePoint(const SurfaceContact& current)
{
    if (!current.subMesh) {
        mSourceContact.subMesh = nullptr;
        mAnchorContact.subMesh = nullptr;
        return false;
    }
    setCloneStampContact(current, true, true);
    return true;
}

void CloneStampTool::startRunning(bool start)
{
    mRunning = start;
    if (!start && mResetPosition) {
        mSourceContact = mAnchorContact;
        takeSubMeshId(mSourceContact);
    }
}

void CloneStampTool::prep3DSceneObject(float sceneScale)
{
    mSceneScale = sceneScale;
    // The pointer may name a sub-mesh deleted since it was taken; only the id is trusted.
    mSourceContact.subMesh = nullptr;
    mSourceContact.initializeSubMesh();
    mAnchorContact.subMesh = mSourceContact.subMesh;
}

bool CloneStampTool::updateSpacing(float& remainder, float& spacing, float& flow, float& dabSpacingFactor)
{
    const float brushSpacing = spacing;
    bool mark = false;
    if (remainder == 0.0f) {
        remainder = brushSpacing;
        mark = true;
    } else if (remainder > kSpacing) {
        remainder -= kSpacing;
        spacing = kSpacing;
    } else {
        if (remainder > 0.0f)
            spacing = remainder;
        remainder = brushSpacing;
        mark = true;
    }
    flow = 1.0f;
    dabSpacingFactor = 1.0f;
    return mark;
}

}  // namespace qorv
