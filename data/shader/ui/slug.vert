// Glyph quads of a compiled string (gui/text/TextEngine.h, 68-byte vertices): position in
// points with atlas texel coordinates, the glyph's atlas cell, its 2x2 transform, glyph
// data and a colour.
uniform vec4 slug_matrix[4];  // model-view-projection, transposed: one row per vector
uniform vec2 slug_viewport;  // view size in pixels

BEGIN_PARAMS
    INPUT0(vec4, inPosition)
    INPUT1(vec4, inAtlasRect)
    INPUT2(vec4, inTransform)
    INPUT3(vec4, inGlyph)
    INPUT4(vec4, inColor)
    OUTPUT0(vec2, vAtlas)
    OUTPUT1(vec4, vAtlasRect)
    OUTPUT2(vec4, vColor)
    OUTPUT3(vec2, vGlyph)
END_PARAMS
{
    vec4 p = vec4(inPosition.xy, 0.0, 1.0);
    OUT_POSITION = vec4(dot(slug_matrix[0], p), dot(slug_matrix[1], p), dot(slug_matrix[2], p), dot(slug_matrix[3], p));
    vAtlas = inPosition.zw;
    vAtlasRect = inAtlasRect;
    vColor = inColor;
    vGlyph = inGlyph.yz;
}
