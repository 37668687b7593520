// Scatter with a geometry stage: one point per 4 x 4 block of half-resolution pixels;
// the geometry stage emits the block's sixteen sprites.

vec4 uSpriteGrid;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vBlock)
END_PARAMS
{
    uint gridWidth = (uint)uSpriteGrid.x;
    vBlock = vec2((float)(vertexId % gridWidth), (float)(vertexId / gridWidth));
    OUT_POSITION = vec4(0.0, 0.0, 0.5, 1.0);
}
