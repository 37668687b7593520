// Gathers the lit colour at the traced hits, weighted by the surface's reflectivity.
#include "data/shader/scene/screenCommon.h"

USE_TEXTURE2D(tTraceCoords);
USE_TEXTURE2D(tTraceMask);
USE_TEXTURE2D(tColor);
USE_TEXTURE2D(tReflectivity);

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float mask = tTraceMask.Load(int3(p, 0)).r;
    float3 color = float3(0.0, 0.0, 0.0);
    if (mask > 0.0) {
        float2 hit = tTraceCoords.Load(int3(p, 0)).xy * uScreenSize.xy;
        color = tColor.Load(int3(int2(hit), 0)).rgb * tReflectivity.Load(int3(p, 0)).rgb * mask;
    }
    OUT_COLOR0 = vec4(color, 0.0);
}
