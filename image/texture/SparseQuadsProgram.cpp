/*
 * Builds the shader program for the 32 x 32 block grid from a fixed vertex stage and the caller's
 * fragment path, checking the define's text against kSparseQuadsBlocks at compile time.
 */
#include "image/texture/SparseQuadsProgram.h"

#include "rux/src/ShaderResource.h"


namespace qorv {

SmartReference<ShaderResource> makeSparseQuadsProgram(const char* fragment, const char* debugName)
{
    ShaderResourceDesc desc;
    static_assert(kSparseQuadsBlocks == 32, "the define below names the grid");
    desc.defines.emplace_back("SPARSE_BUFFER_SIZE", "32");
    SmartReference<ShaderResource> made =
        ShaderResource::create("data/shader/paint/sparsequads.vert", fragment, desc);
    if (made)
        made->setDebugName(debugName);
    return made;
}

}  // namespace qorv
