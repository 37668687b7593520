// One texture on the mesh in place of its shading.
#include "data/shader/ui/mappreview.h"

USE_TEXTURE2D(tMap);
int uChannelCount;
float2 uMapSize;
int uUseAlphaBackground;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float4 c = mapPreviewTexel(texture2D(tMap, vTexCoord), uChannelCount);
    OUT_COLOR0 = mapPreviewOver(c, vTexCoord, uMapSize, uUseAlphaBackground != 0);
}
