#include "texproject/LayerProject.h"

#include "image/texture/TextureResourceSet.h"

namespace qorv {

LayerProject* LayerProject::selected = nullptr;

LayerProject::LayerProject() = default;

LayerProject::~LayerProject()
{
    // A project that goes while selected must not be reached through the selection.
    if (selected == this)
        selected = nullptr;
}

const LayerProject::ChannelFormat& LayerProject::getFinalChannelFormat(int32_t channel) const
{
    static const ChannelFormat kNone;
    return inRange(channel) ? mFormats[channel] : kNone;
}

void LayerProject::setFinalChannelFormat(int32_t channel, const ChannelFormat& format)
{
    if (inRange(channel))
        mFormats[channel] = format;
}

TextureResourceSet* LayerProject::getChannelSet(int32_t channel) const
{
    return inRange(channel) ? mChannelSets[channel].get() : nullptr;
}

void LayerProject::setChannelSet(int32_t channel, const SmartReference<TextureResourceSet>& set)
{
    if (!inRange(channel))
        return;
    mChannelSets[channel] = set;
    ++mRootHash[channel];
}

uint64_t LayerProject::getRootHash(int32_t channel) const { return inRange(channel) ? mRootHash[channel] : 0; }

void LayerProject::requestComposite(const CompositeRequest& request, const char* reason)
{
    if (!queued || request.flags > pending.flags)
        pendingReason = reason ? reason : "";
    pending.flags = queued ? (pending.flags | request.flags) : request.flags;
    if (!queued)
        pending.text = request.text;
    queued = true;
}

void LayerProject::processRecompositePile(bool) {}

}  // namespace qorv
