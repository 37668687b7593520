#pragma once

// The 3D viewport's preview of a texture or a texture set on the selected texture
// project's meshes: each call toggles, showing the entries or, when the viewport's guide
// already shows exactly them, ending the preview.
//
// Main thread only.

#include "core/SmartReference.h"

namespace qorv {

class TextureBox;
class TextureResource;
class TextureResourceSet;

// The texture guide shows the texture on the project's paintable meshes (hidden ones
// included, those with bad UVs left out). Nothing without a selected project or a
// texture guide among the scene's guides. `linear` when the texture's values are not
// colours to be decoded from sRGB.
void previewViewportTexture(SmartReference<TextureResource> texture, bool linear = false);
// The same with the texture-set guide; a null set ends whatever it shows.
void previewViewportSet(SmartReference<TextureResourceSet> set, bool linear = false);
// A texture box's first slot: the set its provider (setCheck) hands out when it hands
// one out, else the slot's set for a box made for sets, else the slot's texture.
void previewViewportTextureBox(TextureBox* box);

}  // namespace qorv
