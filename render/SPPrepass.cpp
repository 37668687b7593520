/*
 * Works out from the render options which extra outputs the prepass has to write, and turns them
 * into shader defines.
 */
#include "render/SPPrepass.h"

#include "render/RenderState.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

SPPrepass::SPPrepass(const SceneRenderOptions& o, bool wantNormals, bool componentNormals)
{
    const int32_t m = o.componentViewMode;
    bool occlusion = false, reflections = false, diffuse = false;
    // The direct-only components show no screen-space terms.
    if (m != 22 && m != 25 && m != 28) {
        // Each occlusion mode looks at its own strength, so a mode switched on with strength 0
        // asks for nothing.
        occlusion = (o.occlusionMode == 1 && o.occlusion.occlusionStrength > 0.0f) ||
                    (o.occlusionMode == 2 && o.occlusion.occRTStr > 0.0f);
        reflections = o.rasterUseScreenReflection;
        diffuse = o.rasterUseScreenDiffuse && !(m >= 27 && m <= 29);
    }
    bool component = componentNormals;
    // In modes 25 and 22 the caller's request counts only if that mode's own option is on too; in
    // other modes it stands as given.
    if (m == 25)
        component = componentNormals && o.componentOptions.lpDdS;
    else if (m == 22)
        component = componentNormals && o.componentOptions.lpDS;
    // Normals are written if at least one user needs them. Diffuse and reflections therefore
    // always come with normals, plus the output of their own below.
    if (wantNormals || occlusion || component || reflections || diffuse)
        flags |= OutputNormals;
    if (diffuse)
        flags |= OutputAlbedo;
    if (reflections)
        flags |= OutputReflectivityGloss;
}

void SPPrepass::makeDesc(ShaderResourceDesc& desc) const
{
    if (flags & OutputNormals)
        desc.defines.emplace_back("PrepassOutputNormals");
    if (flags & OutputAlbedo)
        desc.defines.emplace_back("PrepassOutputAlbedo");
    if (flags & OutputReflectivityGloss)
        desc.defines.emplace_back("PrepassOutputReflectivityGloss");
}

}  // namespace qorv
