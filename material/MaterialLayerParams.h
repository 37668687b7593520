#pragma once

// The records of a material's visible layers gathered into a binder, for a draw of one of
// its passes outside the scene renderer (a fill, a colour sample): one record a layer,
// the stride that of the first layer that wrote one, and never an empty buffer.

namespace qorv {

class Binder;
class Material;
class RenderState;
class SceneRenderer;

void bindVisibleLayerParams(Material& material, SceneRenderer& renderer, const RenderState& state, Binder& binder);

}  // namespace qorv
