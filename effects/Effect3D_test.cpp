// The projected effect base without a device: its block, hash and the material-surface
// texture block form with an untrusted parameter count.
#include "effects/Effect3D.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

class Effect3DTestKind : public Effect3D {
public:
    uint32_t getType() const override { return 0x67545354; } // 'gTST', made by no factory
    std::string getLayerBaseName() const override { return "Projected"; }
};

std::vector<uint8_t> effect3DTestBytes(const Effect& effect)
{
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(Effect3D, TheProjectorIsStoredHashedAndDecidesTheMeshDependency)
{
    Effect3DTestKind source;
    EXPECT_EQ(source.projector.mode, Projector::Positional);
    EXPECT_TRUE(source.dependsOnMesh());
    source.projector.mode = Projector::UV;
    EXPECT_FALSE(source.dependsOnMesh());
    source.projector.mode = Projector::TriPlanar;
    source.projector.translation = vec3(1, 2, 3);

    const UDIMTile tile{0, 0};
    EXPECT_EQ(source.getHash(2, tile), source.projector.getHash(source.Effect::getHash(2, tile)))
        << "no project: no input map part";
    Effect3DTestKind copy;
    const std::vector<uint8_t> bytes = effect3DTestBytes(source);
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    copy.read(reader);
    EXPECT_EQ(copy.projector.mode, Projector::TriPlanar);
    EXPECT_EQ(copy.getHash(2, tile), source.getHash(2, tile));

    source.scaleSceneUnits(0.5f);
    EXPECT_EQ(source.projector.translation, vec3(0.5f, 1, 1.5f));
    EXPECT_NE(copy.getHash(2, tile), source.getHash(2, tile));
    EXPECT_EQ(source.getAxisBounds().max, vec3(0, 0, 0)) << "no project, no meshes";
}

TEST(Effect3D, SurfaceTextureBlocksSkipOnlyTheParametersThatFollow)
{
    Effect3DTestKind effect;
    struct ParamCase {
        const char* what;
        bool writeBase; // the form emulateMatSurfTextureWrite gives
        uint32_t pCount;
        uint32_t stored;
    };
    const ParamCase cases[] = {
        {"as written", true, 0, 0},
        {"two counted, two stored", false, 2, 2},
        {"4294967295 counted, two stored", false, 0xFFFFFFFFu, 2},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, Serializer::HintSceneFile);
        if (c.writeBase) {
            effect.emulateMatSurfTextureWrite(nullptr, "EfTex", writer);
        } else {
            WriteBlock texture("EfTex", writer);
            texture.commit();
            WriteBlock parameters("ChParams", writer);
            parameters.write("pCount", c.pCount);
            parameters.commit();
            for (uint32_t i = 0; i < c.stored; ++i) {
                WriteBlock one("ChParam", writer);
                one.write("v", i);
                one.commit();
            }
        }
        WriteBlock after("After", writer);
        after.write("value", uint32_t(42));
        after.commit();

        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, Serializer::HintSceneFile);
        EXPECT_FALSE(effect.emulateMatSurfTextureRead("EfTex", reader)) << "no texture stored";
        ReadBlock next("After", reader);
        uint32_t value = 0;
        EXPECT_TRUE(next.read("value", &value));
        EXPECT_EQ(value, 42u);
    }
}

} // namespace
} // namespace qorv
