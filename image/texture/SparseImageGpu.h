#pragma once

// GPU passes over sparse images: a per-chunk hash map rendered from a texture, the
// occupied chunks read back into a sparse image, and a sparse image drawn back into a
// texture. Main thread only.

#include "core/SmartReference.h"
#include "image/Image.h"
#include "image/texture/SparseImage.h"

#include <cstdint>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class TextureResource;

// cols x rows texels of two 16-bit channels, cols = ceil(width / chunkWidth), rows =
// ceil(height / chunkHeight); row i holds chunk row (rows - 1 - i). Each texel read as
// a 32-bit value is the chunk's hash, 0 exactly when the chunk is empty. Null for a null
// or invalid texture, a zero chunk size or a grid beyond 65535 on either side.
SmartReference<Image> getSparseChunkMap(rux::Texture* texture, uint32_t chunkWidth, uint32_t chunkHeight,
                                        const float user[4] = nullptr);
// The same, also measuring coverage: per chunk the mean of the texture's first component
// (clamped to 0..1); *meanCoverage receives the mean over all chunks.
SmartReference<Image> getSparseChunkMap(rux::Texture* texture, uint32_t chunkWidth, uint32_t chunkHeight,
                                        float* meanCoverage, const float user[4]);
// cols x rows bytes (R8), row i for chunk row (rows - 1 - i): non-zero where the two
// textures differ inside the chunk. Null when the textures' sizes or formats differ.
SmartReference<Image> getSparseDiffMap(rux::Texture* a, rux::Texture* b, uint32_t chunkSize);
// The occupied chunks of the texture (map computed when null), chunk rows counted from
// the image's first row. Empty when the map does not belong to this texture and chunk size.
std::vector<SparseImage::SubImage> getSparseChunks(rux::Texture* texture, uint32_t chunkSize, Image* map);
// The same chunks read back through a small square texture into which only the occupied
// chunks are packed (cheaper when few chunks are occupied).
std::vector<SparseImage::SubImage> getSparseChunks2(rux::Texture* texture, uint32_t chunkSize, Image* map);
// getSparseChunks2 when fewer than 0.3 of the map's cells are occupied, else getSparseChunks.
std::vector<SparseImage::SubImage> getOccupiedChunks(rux::Texture* texture, uint32_t chunkSize, Image* map);

// Uploads the image into a new one-level 2D texture of its size and format with the
// description's sRGB choice; it replaces `texture`. False (texture untouched) for a
// null or empty image.
bool subImageToTexture(const Image* image, const rux::TextureDesc& desc, SmartReference<TextureResource>& texture);

// Set by the undo history while it verifies that undo restores the scene: a sparse
// image update that finds changed chunks then logs an error.
void setUndoVerificationPass(bool running);

// A sparse image holding the texture's non-empty chunks; the chunk size is cut down to
// the texture's smaller side. Empty with a null texture.
SparseImage sparseImageFromTexture(rux::Texture* texture, uint32_t chunkSize);

// Writes the whole sparse image into the target (made anew when missing or of another
// size, format, sRGB choice or not a render target). False, touching nothing, for images
// of 255 pixels or fewer, an empty sparse image or chunks that do not fit the image.
bool reconstituteToExistingTexture(const SparseImage& image, SmartReference<TextureResource>& target);

// Writes only what changed since `previous`, the sparse image the target shows now:
// emptied chunks are cleared, chunks with another hash redrawn. Falls back to the whole
// rebuild when the target or `previous` do not match this image.
bool sparseReconstituteToExistingTexture(const SparseImage& image, SmartReference<TextureResource>& target,
                                         const SparseImage& previous);

// Drops the cached programs (before the device goes away).
void releaseSparseImageGpuPrograms();

}  // namespace qorv
