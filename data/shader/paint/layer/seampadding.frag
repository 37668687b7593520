// Seam padding of one tile level: island texels keep the source, each skirt texel (the
// band around the islands the padding reaches, within uPaddingReach of its island
// texel) takes the island texel its record names,
// and texels beyond the reach take the average colour of the islands, so filtering and
// mip levels never pull in background. The index map holds island texel i as i + 1 and
// skirt texel j as -(j + 1), 0 elsewhere; the skirt record's second word is the source
// texel, x in the low and y in the high 16 bits. The average is the averager's buffer
// (red, green, blue in 0 to 255 as stored, then 1), decoded from sRGB for a target that
// encodes on write. Work is in stored texels (row 0 first).

struct PaddingSkirtPixel {
    uint skirtTexel;
    uint sourceTexel;
    uint sourceTriangle;
    uint sourceIsland;
    float sourceU;
    float sourceV;
    float sourceDistance;
    uint skirtFlags;
};

USE_TEXTURE2D_NOSAMPLER(tPaddingSource);
USE_TEXTURE2D_NOSAMPLER(tPaddingIndexMap);
USE_STRUCTUREDBUFFER(PaddingSkirtPixel, bPaddingSkirtPixels);
USE_RAWBUFFER(bPaddingAverage);
int uPaddingSkirtCount;
int uPaddingDecodeSRGB;
// Skirt texels farther than this many texels from their island texel take the average.
float uPaddingReach;

float paddingDecode(float v)
{
    return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
}

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float index = tPaddingIndexMap.Load(int3(p, 0)).x;
    if (index > 0.5) {
        OUT_COLOR0 = tPaddingSource.Load(int3(p, 0));
    } else if (index < -0.5 && (int)(-index + 0.5) <= uPaddingSkirtCount &&
               bPaddingSkirtPixels[(int)(-index + 0.5) - 1].sourceDistance <= uPaddingReach) {
        uint s = bPaddingSkirtPixels[(int)(-index + 0.5) - 1].sourceTexel;
        OUT_COLOR0 = tPaddingSource.Load(int3(int(s & 65535u), int(s >> 16), 0));
    } else {
        vec3 average = vec3((float)rawLoad(bPaddingAverage, 0u), (float)rawLoad(bPaddingAverage, 1u),
                            (float)rawLoad(bPaddingAverage, 2u)) / 255.0;
        if (uPaddingDecodeSRGB != 0)
            average = vec3(paddingDecode(average.x), paddingDecode(average.y), paddingDecode(average.z));
        OUT_COLOR0 = vec4(average, 1.0);
    }
}
