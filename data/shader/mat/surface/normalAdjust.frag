// Shading normals that face away from the viewer (normal maps at grazing angles, smooth
// normals on coarse meshes) make traced rays start below the surface. The normal is bent
// just far enough towards the viewer to keep it on the visible side.
#include "data/shader/mat/matCommon.h"

#define MAT_HAS_NORMAL_ADJUST 1

float3 matNormalAdjust(float3 n, float3 geometric, float3 view)
{
    float nv = dot(n, view);
    const float minimum = 0.01;
    if (nv >= minimum)
        return n;
    // Move along the view direction until n . v reaches the minimum, staying on the
    // geometric normal's side.
    float3 bent = normalize(n + (minimum - nv) * view);
    return dot(bent, geometric) < 0.0 ? geometric : bent;
}
