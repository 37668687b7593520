/*
 * Builds three device states once and puts them on the renderer's state stacks as a set, so a
 * push() needs one matching pop().
 */
#include "paint/OverwriteStates.h"

#include "rux/src/Render.h"

namespace qorv {

OverwriteStates::OverwriteStates()
{
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    noCull.create(raster);
    rux::BlendStateDesc blend;
    blend.blendEnable = 0;
    blend.writeMask = 0x0F;
    opaque.create(blend);
    rux::DepthStencilStateDesc depth;
    depth.depthTest = 0;
    depth.depthWrite = 0;
    noDepth.create(depth);
}

void OverwriteStates::push()
{
    rux::Render::pushRasterState(&noCull);
    rux::Render::pushBlendState(&opaque);
    rux::Render::pushDepthStencilState(&noDepth);
}

void OverwriteStates::pop()
{
    // Taken off in the reverse of push(); a missing call would leave one stack a level deeper.
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::popRasterState();
}

}  // namespace qorv
