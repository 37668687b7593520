// The film's light functions: the tint applies to everything the reflection lobes
// gathered, once, after the environment term.
#ifndef MAT_REFLECTION_NEWTONSRINGS_LOBE
#define MAT_REFLECTION_NEWTONSRINGS_LOBE
#define MAT_HAS_CLEARCOAT_REFLECTION_LIGHT 1
void matClearcoatReflectionLight(inout MaterialState m, LightSample l) {}
void matClearcoatReflectionEnv(inout MaterialState m) { m.specularLight *= sNewtonsRingsTint; }
#endif
