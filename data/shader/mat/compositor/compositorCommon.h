#ifndef MAT_COMPOSITOR_COMMON_H
#define MAT_COMPOSITOR_COMMON_H

// Layer weights share one rule with the compositor's render-to-texture preview:
// w = saturate(v * contrast + brightness term).
float matCompositorContrast(float v, uint rec)
{
    return saturate(v * matFloat(rec) + matFloat(rec + 1u));
}

#endif
