// A texture's content ("tTexture", point-sampled under the pixel) blended over the
// backing.
#include "layerblend.h"
#include "layerfetch.h"

#ifdef SPARSE_TEXTURE_INPUT
// The content is a sparse texture array: "tTexture" holds one chunk per layer and
// "tTexAtlas" one 16-bit layer index per chunk (65535 where the chunk is not kept,
// which reads as transparent black).
USE_TEXTURE2DARRAY_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(tTexAtlas);

vec4 layerFetchSparseInput(vec2 uv)
{
    uint w, h, layers;
    tTexture.GetDimensions(w, h, layers);
    uint columns, rows;
    tTexAtlas.GetDimensions(columns, rows);
    int2 chunkSize = int2((int)w, (int)h);
    int2 size = chunkSize * int2((int)columns, (int)rows);
    int2 p = clamp(int2(floor(uv * vec2(size))), int2(0, 0), size - int2(1, 1));
    int2 chunk = p / chunkSize;
    // The atlas stores its rows last chunk row first.
    // The atlas stores its rows last chunk row first.
    uint layer = (uint)(tTexAtlas.Load(int3(chunk.x, (int)rows - 1 - chunk.y, 0)).x * 65535.0 + 0.5);
    if (layer >= 65535u)
        return vec4(0.0, 0.0, 0.0, 0.0);
    return tTexture.Load(int4(p - chunk * chunkSize, (int)layer, 0));
}
#else
USE_TEXTURE2D_NOSAMPLER(tTexture);
#endif

// The layout of the content texture (layerContentToColor).
int uLayerContentLayout;

#ifdef RASTER_IN_PLACE
// Fragments a mesh composite's depth test rejects must not store.
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
#ifdef SPARSE_TEXTURE_INPUT
    vec4 content = layerFetchSparseInput(vTexCoord);
#else
    vec4 content = layerFetch(tTexture, vTexCoord);
#endif
    content = layerContentToColor(content, uLayerContentLayout);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
