#pragma once

// The texture project the effect benchmarks composite: one square tile of the given
// size on the device, composited by the graph compositor, with one channel whose
// texture set is made. Null when the device cannot start.

#include "effects/EffectFactory.h"
#include "rux/src/RenderDevice.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/TextureSetPool.h"

#include <memory>

inline std::unique_ptr<qorv::LayerProject> makeEffectsBenchProject(uint32_t tileSize, int32_t channel)
{
    using namespace qorv;
    if (!RenderDevice::boot(false, false))
        return nullptr;
    registerEffectServices();
    Compositor::setFactory(&GraphCompositor::create);
    auto project = std::make_unique<LayerProject>();
    Compositor::setFactory(nullptr);
    project->channels = ChannelBitmask(1u << channel);
    project->getRootLayer()->channels = project->channels;
    PaintingTileDesc desc;
    desc.width = desc.height = tileSize;
    project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
    project->setChannelSet(channel,
                           createTextureSet(project->paintingTiles, project->getFinalChannelFormat(channel), false));
    return project;
}
