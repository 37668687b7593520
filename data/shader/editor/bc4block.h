// One BC4 block from 16 values in 0..1 (texel k = row * 4 + column, rows in memory
// order), as two words: endpoint 0, endpoint 1, then sixteen 3-bit palette indices.
// Endpoints are the rounded maximum and minimum, so the eight-value palette applies
// (endpoint 0 > endpoint 1); a flat block uses one endpoint and index 0 throughout.
//
// With BC4_RECORD_METRICS the caller adds the block's squared error (in 0..255 units)
// and its mode: 0 flat, 1 eight-value palette.

struct BC4Block {
    uint2 words;
    uint squaredError;
    uint mode;
};

BC4Block encodeBC4(float values[16])
{
    float lo = 1.0, hi = 0.0;
    for (int i = 0; i < 16; ++i) {
        lo = min(lo, values[i]);
        hi = max(hi, values[i]);
    }
    uint r0 = (uint)(saturate(hi) * 255.0 + 0.5);
    uint r1 = (uint)(saturate(lo) * 255.0 + 0.5);
    BC4Block block;
    block.squaredError = 0u;
    uint indexLo = 0u, indexHi = 0u; // bits 0-31 and 32-47 of the 48 index bits
    if (r0 == r1) {
        block.mode = 0u;
        for (int k = 0; k < 16; ++k) {
            float e = values[k] * 255.0 - (float)r0;
            block.squaredError += (uint)(e * e + 0.5);
        }
    } else {
        block.mode = 1u;
        float span = (float)(r0 - r1);
        for (int k = 0; k < 16; ++k) {
            // Palette position p (0 is endpoint 1, 7 endpoint 0) as decoders compute it,
            // with integer division: try the two positions around the value.
            float target = values[k] * 255.0;
            uint below = min((uint)(saturate((target - (float)r1) / span) * 7.0), 6u);
            float e = 1e9;
            uint p = below;
            for (uint q = below; q <= below + 1u; ++q) {
                float decoded = (float)((q * r0 + (7u - q) * r1) / 7u);
                if (abs(target - decoded) < abs(e)) {
                    e = target - decoded;
                    p = q;
                }
            }
            uint index = p == 7u ? 0u : (p == 0u ? 1u : 8u - p);
            block.squaredError += (uint)(e * e + 0.5);
            uint bit = 3u * (uint)k;
            if (bit < 32u)
                indexLo |= index << bit;
            if (bit >= 32u)
                indexHi |= index << (bit - 32u);
            else if (bit + 3u > 32u)
                indexHi |= index >> (32u - bit);
        }
    }
    block.words.x = r0 | (r1 << 8) | ((indexLo & 0xFFFFu) << 16);
    block.words.y = (indexLo >> 16) | (indexHi << 16);
    return block;
}
