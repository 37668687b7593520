#ifndef UI_LIGHT_SHAPE_H
#define UI_LIGHT_SHAPE_H
// A light's emitting shape from the unit sphere: a sphere of radius size.z, or (size.z
// zero) a flat rectangle of half sizes size.x and size.y in the light's xy plane, each
// vertex pushed by the signs of its x and y to an edge or corner (the poles, signed 0,
// to the centre), so that both halves of the sphere cover the rectangle. Every pass
// places the shape through this one function, so that the lit draw lands exactly on the
// depth its prepass left.
vec3 lightShapePosition(vec3 position, vec2 signs, vec3 size)
{
    return size.z > 0.0 ? position * size.z : vec3(signs.x * size.x, signs.y * size.y, 0.0);
}

// The shape's surface direction in the light's own space.
vec3 lightShapeNormal(vec3 position, vec3 size) { return size.z > 0.0 ? position : vec3(0.0, 0.0, 1.0); }
#endif
