#include "viewport/VPProjectorTools.h"

namespace qorv {

namespace {
bool readTriple(const Slice<float>& from, float out[3])
{
    if (from.count < 3 || !from.data)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = from.data[i];
    return true;
}

void writeTriple(Slice<float>& to, const float in[3])
{
    if (to.count < 3 || !to.data)
        return;
    for (int i = 0; i < 3; ++i)
        to.data[i] = in[i];
}
}  // namespace

ToolTargetProjectorBase::~ToolTargetProjectorBase() = default;

ToolTargetMaterialProjector::ToolTargetMaterialProjector(Slice<float> position, Slice<float> rotation,
                                                         Slice<float> scale, Material* material)
    : mPosition(position), mRotation(rotation), mScale(scale), mMaterial(material)
{
}

bool ToolTargetMaterialProjector::getTransform(float position[3], float rotation[3], float scale[3]) const
{
    return readTriple(mPosition, position) && readTriple(mRotation, rotation) && readTriple(mScale, scale);
}

void ToolTargetMaterialProjector::setTransform(const float position[3], const float rotation[3], const float scale[3])
{
    writeTriple(mPosition, position);
    writeTriple(mRotation, rotation);
    writeTriple(mScale, scale);
}

VPToolProjectorMaterialTransform::VPToolProjectorMaterialTransform(ToolTargetProjectorBase* target)
    : VPTool(kType, "Projector Material Transform"), mTarget(target)
{
}

void VPToolProjectorMaterialTransform::dragTo(const float position[3], const float rotation[3], const float scale[3])
{
    if (!mTarget)
        return;
    mTarget->setTransform(position, rotation, scale);
    if (dragNotice)
        dragNotice();
}

void VPToolProjectorMaterialTransform::endDrag()
{
    if (dragEndNotice)
        dragEndNotice();
}

void VPToolProjectorMaterialTransform::onDeactivate()
{
    if (deactivateNotice)
        deactivateNotice();
}

}  // namespace qorv
