// Dirt sprites: one quad per instance, corners from the vertex index, placed by the
// instance's transform; its last element carries the sprite's opacity. uScale corrects
// the output's aspect.

USE_STRUCTUREDBUFFER(uint, bSpriteIndices);
USE_STRUCTUREDBUFFER(mat4, bQuadTransforms);
float uScale;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    INPUT_INSTANCEID(instanceId)
    OUTPUT0(vec2, vTexCoord)
    OUTPUT1(float, vOpacity)
    OUTPUT2(float, vSprite)
END_PARAMS
{
    vec2 corner = vec2((float)(vertexId & 1), (float)((vertexId >> 1) & 1));
    mat4 m = bQuadTransforms[instanceId];
    vOpacity = m[3][3];
    m[3][3] = 1.0;
    vec4 p = mul(m, vec4(corner * 2.0 - 1.0, 0.0, 1.0));
    vTexCoord = corner;
    vSprite = (float)bSpriteIndices[instanceId];
    OUT_POSITION = vec4(p.x * uScale, p.y, 0.5, 1.0);
}
