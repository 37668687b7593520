#ifndef SPLINESAMPLE_H
#define SPLINESAMPLE_H
// Filtered reads of a texture that repeats both ways, for the vector layer's composites
// (the layer shaders load texels; they bind no samplers).

// The texel of a texture at `at`, repeated both ways.
#define SPLINE_WRAPPED_TEXEL(tex, at, size) tex.Load(int3((((at) % (size)) + (size)) % (size), 0))
// `out` = the texture at uv (repeating), filtered between its four nearest texels.
#define SPLINE_SAMPLE_WRAPPED(tex, uv, out)                                                                    \
    {                                                                                                          \
        uint sw_, sh_;                                                                                         \
        tex.GetDimensions(sw_, sh_);                                                                           \
        int2 size_ = int2((int)max(sw_, 1u), (int)max(sh_, 1u));                                               \
        vec2 f_ = ((uv) - floor(uv)) * vec2((float)size_.x, (float)size_.y) - 0.5;                             \
        vec2 base_ = floor(f_);                                                                                \
        vec2 t_ = f_ - base_;                                                                                  \
        int2 i_ = int2(base_);                                                                                 \
        vec4 top_ = lerp(SPLINE_WRAPPED_TEXEL(tex, i_, size_), SPLINE_WRAPPED_TEXEL(tex, i_ + int2(1, 0), size_), t_.x); \
        vec4 bottom_ = lerp(SPLINE_WRAPPED_TEXEL(tex, i_ + int2(0, 1), size_),                                 \
                            SPLINE_WRAPPED_TEXEL(tex, i_ + int2(1, 1), size_), t_.x);                          \
        out = lerp(top_, bottom_, t_.y);                                                                       \
    }

#endif
