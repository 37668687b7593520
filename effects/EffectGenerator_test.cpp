// The input-map generators without a device: defaults, the stored form (their block,
// no projector block) and the hash over the processor.
#include "effects/EffectFactory.h"
#include "effects/EffectGenerator.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Allocates each generator by its type code or on the stack, changes some settings, writes it to a
// byte vector and reads that into a second object. The two are then compared by writing the copy
// again, by looking at chosen fields or by hash. The two helpers carry the shared steps: one turns
// an effect into scene-file bytes, the other looks for a block label in them. No test touches a
// project or a texture, so all expectations rest on the effects' own fields.
std::vector<uint8_t> generatorTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(65536, 65536);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

bool generatorTestHolds(const std::vector<uint8_t>& bytes, const std::string& text)
{
    // A plain substring search over the whole stream, so a hit shows that the label occurs
    // somewhere, not in which block or at what position.
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(EffectGenerator, KindsDefaultsAndStoredForm)
{
    // One row per generator: the name and map id a fresh effect must report, and the label its
    // stored bytes must contain.
    struct Kind {
        uint32_t code;
        const char* name;
        uint32_t inputMap;
        const char* block;
    };
    // Occlusion and curvature share the "gDIR" label; the type code tells them apart.
    const Kind kinds[] = {{effectTypeCode("gOCC"), "Occlusion", 0, "gDIR"},
                          {effectTypeCode("gCUR"), "Curvature", 1, "gDIR"},
                          {effectTypeCode("gTHK"), "Thickness", 4, "gTHK"},
                          {effectTypeCode("gHEI"), "Height", 13, "gHEI"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        SmartReference<Effect> made = allocateEffectByType(k.code, nullptr);
        auto* generator = dynamic_cast<EffectGenerator*>(made.get());
        // The pointer is borrowed from made and is null for any other effect class. A failed
        // ASSERT leaves the whole test, so the remaining kinds are not run.
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(generator->getLayerBaseName(), k.name);
        EXPECT_EQ(generator->processor.inputMap, k.inputMap);
        EXPECT_FALSE(generator->relevant(1));
        EXPECT_FALSE(generator->relevant(16));
        EXPECT_EQ(generator->processor.contrastCenter, 0.5f);

        // Intensity moves off its default of 1, so a reader that dropped it would give different
        // bytes below.
        generator->processor.intensity = 0.5f;
        generator->processor.sharpen = -0.5f;
        const std::vector<uint8_t> bytes = generatorTestBytes(*generator);
        EXPECT_TRUE(generatorTestHolds(bytes, k.block));
        EXPECT_FALSE(generatorTestHolds(bytes, "EfSimp")) << "the projector is not stored";
        SmartReference<Effect> back = allocateEffectByType(k.code, nullptr);
        {
            MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
            Serializer reader(&in, Serializer::HintSceneFile);
            back->read(reader);
        }
        EXPECT_EQ(generatorTestBytes(*back), bytes);
        // Comparing bytes alone would miss a field that is neither written nor read, so one value
        // is also checked directly.
        EXPECT_EQ(dynamic_cast<EffectGenerator&>(*back).processor.sharpen, -0.5f);

        const uint64_t h = generator->getHash(2, UDIMTile{});
        generator->processor.invert = true;
        EXPECT_NE(generator->getHash(2, UDIMTile{}), h);
        // Has to come last, since it discards the edited settings: intensity returns from 0.5 to 1
        // and invert from true to false.
        generator->resetDefaults();
        EXPECT_EQ(generator->processor.intensity, 1.0f);
        EXPECT_FALSE(generator->processor.invert);
    }
}

TEST(EffectGenerator, CurvatureKeepsItsSidesApart)
{
    EffectCurvature e;
    // One edge field and one cavity field get different values, so swapping the two sides on
    // reading would show.
    e.edgeIntensity = 2.0f;
    e.cavityThickness = -1.5f;
    const uint64_t h = e.getHash(2, UDIMTile{});
    const std::vector<uint8_t> bytes = generatorTestBytes(e);
    EffectCurvature back;
    {
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        back.read(reader);
    }
    EXPECT_EQ(back.edgeIntensity, 2.0f);
    EXPECT_EQ(back.cavityThickness, -1.5f);
    // Equal hashes from two separate objects mean the hash follows the settings, not the object's
    // identity.
    EXPECT_EQ(back.getHash(2, UDIMTile{}), h);
    back.edgeThickness = 0.5f;
    EXPECT_NE(back.getHash(2, UDIMTile{}), h);
}

TEST(EffectDirection, TypesAnglesAndStoredForm)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("gDIR"), nullptr);
    auto* direction = dynamic_cast<EffectDirection*>(made.get());
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->getLayerBaseName(), "Direction");
    EXPECT_TRUE(direction->relevant(16)) << "directions may be written";
    EXPECT_FALSE(direction->relevant(1));
    EXPECT_TRUE(direction->dependsOnMesh());

    struct Case {
        int32_t type;
        vec3 custom;
        vec3 expected;
    };
    // The custom case is the up vector turned by 50 degrees about z, then 30 about x, then 40
    // about y. Its y is cos 30 * cos 50 = 0.55667, and its x is -cos 40 * sin 50 + sin 40 * sin 30
    // * cos 50 = -0.380236.
    const Case cases[] = {
        {EffectDirection::UpDown, vec3(0, 0, 0), vec3(0, 1, 0)},
        {EffectDirection::LeftRight, vec3(0, 0, 0), vec3(-1, 0, 0)},
        {EffectDirection::FrontBack, vec3(0, 0, 0), vec3(0, 0, 1)},
        {EffectDirection::Custom, vec3(30, 40, 50), vec3(-0.380236f, 0.55667f, 0.738606f)},
    };
    for (const Case& c : cases) {
        direction->customRotation = vec4(c.custom, 1.0f);
        direction->setDirectionType(c.type);
        const vec3 v = direction->directionVector();
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << c.type;
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << c.type;
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f) << c.type;
    }
    // This part relies on the loop ending with the Custom case: the 30, 40, 50 rotation is still
    // in effect when the unknown type 7 arrives. Reordering the cases would break the checks on x
    // and z.
    direction->processor.invert = true;
    direction->setDirectionType(7);
    EXPECT_EQ(direction->effectiveRotation.w, -1.0f);
    EXPECT_EQ(direction->customRotation.w, -1.0f) << "the gizmo draws an inverted direction";
    EXPECT_NEAR(direction->directionVector().z, 0.738606f, 1e-5f) << "the sign is not part of the vector";
    EXPECT_EQ(direction->effectiveRotation.x, 30.0f) << "an unknown type keeps the rotation";

    // A known type is restored before storing. Invert is still on, so the round trip also covers a
    // rotation whose w is -1.
    direction->setDirectionType(EffectDirection::Custom);
    const uint64_t h = direction->getHash(2, UDIMTile{});
    const std::vector<uint8_t> bytes = generatorTestBytes(*direction);
    EXPECT_TRUE(generatorTestHolds(bytes, "gDIR"));
    EffectDirection back;
    {
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        back.read(reader);
    }
    EXPECT_EQ(generatorTestBytes(back), bytes);
    EXPECT_EQ(back.directionType, int32_t(EffectDirection::Custom));
    EXPECT_EQ(back.customRotation.z, 50.0f);
    EXPECT_EQ(back.getHash(2, UDIMTile{}), h);
    // One degree, from 40 to 41, must be enough to change the hash.
    back.customRotation.y = 41.0f;
    EXPECT_NE(back.getHash(2, UDIMTile{}), h);
}

} // namespace
} // namespace qorv
