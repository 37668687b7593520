#pragma once

// The programs drawn over a tile's 32 x 32 sparseness blocks: sparsequads.vert (one quad
// of six vertices a block, no vertex layout; with uSparseMode 0 only the blocks marked
// with uSparseRef rasterise) with a pixel stage of its own.

#include "core/SmartReference.h"

namespace qorv {

class ShaderResource;

// Blocks a side of the grid the programs are built for ("SPARSE_BUFFER_SIZE").
constexpr int kSparseQuadsBlocks = 32;
// The program of `fragment` (a path under data/shader/) named `debugName`; null when the
// device refuses it (finalize it before binding).
SmartReference<ShaderResource> makeSparseQuadsProgram(const char* fragment, const char* debugName);

}  // namespace qorv
