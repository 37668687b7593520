// One dirt sprite: an 8 x 16 cell of the dirt atlas, picked by the sprite index (0..127),
// darkening where the atlas is bright (blended as destination x source alpha).

USE_TEXTURE2D(tDirtSprite);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(float, vOpacity)
    INPUT2(float, vSprite)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int sprite = (int)vSprite;
    vec2 cell = vec2((float)(sprite % 16), (float)(sprite / 16));
    vec2 uv = (cell + vTexCoord) / vec2(16.0, 8.0);
    float dirt = texture2DLod(tDirtSprite, uv, 0.0).r * vOpacity;
    OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 1.0 - dirt);
}
