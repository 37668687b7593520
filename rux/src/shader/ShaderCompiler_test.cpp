/*
 * Compiles small HLSL sources and checks the resulting SPIR-V, its reflection and the reports of
 * failed compiles. Most tests go through compileStage or failingCompile, which run
 * ShaderCode::create with the preamble and capture what is reported; the tests then look at the
 * binary's reflection or search its words with SpirvView. The others call create themselves, to
 * cover unnamed sources, include callbacks and loading words that were compiled before. Register
 * numbers, constant offsets and locations are compared with literal values, so a change in those
 * conventions fails here.
 */
#include "rux/src/shader/ShaderCompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Shader.h"
#include "rux/src/ShaderCode.h"
#include "rux/src/shader/ShaderTestSupport.h"

namespace rux {
namespace {

using test::ReportCapture;
using test::SpirvView;

// Compiles one stage with the preamble; fails the test with the reports on failure.
std::shared_ptr<const ShaderBinary> compileStage(const char* source, ShaderType stage, const char* name = "test.hlsl")
{
    // Made before create runs, so that it receives the reports of the compile.
    ReportCapture reports;
    ShaderCodeDesc desc;
    desc.source = source;
    desc.type = stage;
    desc.name = name;
    // The sources use macros such as BEGIN_PARAMS and USE_TEXTURE2D without defining them, so they
    // need the preamble.
    desc.addPreamble = true;
    ShaderCode code;
    EXPECT_TRUE(code.create(desc)) << reports.all();
    // A compile that succeeds must also be silent.
    EXPECT_TRUE(reports.messages.empty()) << reports.all();
    // The binary is held by a shared pointer, so it outlives the local ShaderCode.
    return code.getBinary();
}

// Compiles expecting failure; returns the reports.
std::vector<std::string> failingCompile(const char* source, ShaderType stage, const char* name = "broken.hlsl")
{
    ReportCapture reports;
    ShaderCodeDesc desc;
    desc.source = source;
    desc.type = stage;
    desc.name = name;
    desc.addPreamble = true;
    ShaderCode code;
    EXPECT_FALSE(code.create(desc));
    // A failed create must also leave the object without usable code, not merely return false.
    EXPECT_FALSE(code.valid(false));
    return reports.messages;
}

const ShaderBinding* binding(const ShaderBinary& binary, const char* name)
{
    const ShaderBinding* b = binary.reflection.findBinding(name);
    // EXPECT is used because ASSERT cannot be used in a function that returns a value. The result
    // may therefore be null, and a test that must not go on has to check it.
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// raw and target both get number 3, but in different register classes, so their bindings must
// still differ. The texture macros declare a sampler along with each texture, found under the name
// with "__samp" added.
const char* const kPixelResources = R"(
USE_TEXTURE2D(albedo);
USE_TEXTURE2D(normals);
USE_TYPEDBUFFER(float4, typed);
USE_RAWBUFFER(raw);
USE_LOADSTORE_TEXTURE2D(float, target, 3);
vec4 uColor;
mat4 uMatrix;
float uWeights[3];
uint uFlags;
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = texture2D(albedo, vTexCoord) + texture2D(normals, vTexCoord) * uColor;
    c += mul(uMatrix, typed[uFlags]) + uWeights[2] + asfloat(rawLoad(raw, 5));
    imageStore(target, uint2(0, 0), c);
    OUT_COLOR0 = c;
}
)";

TEST(ShaderCompiler, BindingsKeepTheirRegistersAndConstantsTheirOffsets)
{
    auto binary = compileStage(kPixelResources, SHADER_PIXEL);
    ASSERT_TRUE(binary);
    struct Case {
        const char* name;
        uint32_t binding;
        ShaderDescriptor descriptor;
        ShaderInputKind kind;
    };
    const Case cases[] = {
        {"albedo", 0, ShaderDescriptor::SampledImage, INPUT_TEXTURE},
        {"albedo__samp", 1000, ShaderDescriptor::Sampler, INPUT_SAMPLER},
        {"normals", 1, ShaderDescriptor::SampledImage, INPUT_TEXTURE},
        {"normals__samp", 1001, ShaderDescriptor::Sampler, INPUT_SAMPLER},
        {"typed", 2, ShaderDescriptor::TexelBuffer, INPUT_TEXTURE},
        {"raw", 3, ShaderDescriptor::StorageBuffer, INPUT_RAW},
        {"target", 2003, ShaderDescriptor::StorageImage, INPUT_LOADSTORE_TYPED},
    };
    for (const Case& c : cases) {
        const ShaderBinding* b = binding(*binary, c.name);
        ASSERT_NE(b, nullptr);
        // A binding is the register class times 1000 plus the register: 2003 is register 3 of
        // class 2, and 1001 is register 1 of class 1.
        EXPECT_EQ(b->binding, c.binding) << c.name;
        EXPECT_EQ(b->reg, c.binding % 1000) << c.name;
        EXPECT_EQ(b->registerClass, c.binding / 1000) << c.name;
        EXPECT_EQ(b->set, 0u) << c.name;
        EXPECT_EQ(b->descriptor, c.descriptor) << c.name;
        EXPECT_EQ(b->inputKind, c.kind) << c.name;
        // The decoration words really hold the numbers, so a backend can patch them.
        EXPECT_EQ(binary->words[b->bindingWord], c.binding) << c.name;
        EXPECT_EQ(binary->words[b->setWord], 0u) << c.name;
    }
    const ShaderBinding* target = binding(*binary, "target");
    EXPECT_TRUE(target->writable);
    EXPECT_EQ(target->dim, ShaderImageDim::Dim2D);
    EXPECT_EQ(binding(*binary, "typed")->dim, ShaderImageDim::Buffer);
    EXPECT_FALSE(binding(*binary, "raw")->writable);

    // The globals form the constant buffer, packed as the source language packs them.
    const ShaderReflection& r = binary->reflection;
    // The next line uses the value as an index, so a negative one has to stop the test here.
    ASSERT_GE(r.constantBufferIndex, 0);
    EXPECT_EQ(r.bindings[r.constantBufferIndex].registerClass, REGISTER_B);
    struct Constant {
        const char* name;
        uint32_t offset, size;
        ShaderParamType type;
    };
    // uColor fills 0 to 16 and uMatrix 16 to 80. The three weights start at 80, 96 and 112, and
    // the last one is four bytes long, so the array's size is 2 * 16 + 4 = 36 and not 48. uFlags
    // is a uint in the source and is expected as PARAM_INT.
    const Constant constants[] = {
        {"uColor", 0, 16, PARAM_FLOAT},
        {"uMatrix", 16, 64, PARAM_FLOAT},
        {"uWeights", 80, 36, PARAM_FLOAT}, // three floats, one per 16-byte row
        {"uFlags", 128, 4, PARAM_INT}, // a scalar after an array starts a new row
    };
    // Must hold before the loop, which indexes the reflected constants by position and so also
    // checks their order.
    ASSERT_EQ(r.constants.size(), std::size(constants));
    for (size_t i = 0; i < std::size(constants); ++i) {
        EXPECT_EQ(r.constants[i].name, constants[i].name);
        EXPECT_EQ(r.constants[i].offset, constants[i].offset) << constants[i].name;
        EXPECT_EQ(r.constants[i].size, constants[i].size) << constants[i].name;
        EXPECT_EQ(r.constants[i].type, constants[i].type) << constants[i].name;
    }
    EXPECT_EQ(r.constants[2].arraySize, 3u);
    EXPECT_EQ(r.constants[2].arrayStride, 16u);
    // uFlags ends at 132, which rounds up to the next multiple of 16.
    EXPECT_EQ(r.constantBufferSize, 144u);
    EXPECT_EQ(r.renderTargetCount, 1u);
}

TEST(ShaderCompiler, MatrixAndVectorPackingFollowsTheSourceLanguage)
{
    // Column-major by default: a float4x3 has three columns of four, a float3x4 four
    // columns of three (the last one unpadded). Vectors of three start a new row.
    auto binary = compileStage(R"(
float uScalar;
float3 uVector;
float4x3 uTall;
float3x4 uWide;
row_major float3x4 uRows;
float2 uPair;
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(uScalar + uVector.x + uTall._m00 + uWide._m00 + uRows._m00 + uPair.x, 0, 0, 1);
}
)",
                               SHADER_PIXEL);
    ASSERT_TRUE(binary);
    // Looking up a name that was not reflected inserts the pair 0, 0, which fails the comparison
    // because no expected size is 0.
    std::map<std::string, std::pair<uint32_t, uint32_t>> got;
    for (const ShaderConstant& c : binary->reflection.constants)
        got[c.name] = {c.offset, c.size};
    EXPECT_EQ(got["uScalar"], std::make_pair(0u, 4u));
    // Three floats would fit right behind the scalar at 4, but the bytes from 4 to 16 stay unused.
    EXPECT_EQ(got["uVector"], std::make_pair(16u, 12u));
    EXPECT_EQ(got["uTall"], std::make_pair(32u, 48u)); // 3 columns of float4
    EXPECT_EQ(got["uWide"], std::make_pair(80u, 60u)); // 4 columns of float3: 16 * 3 + 12
    // uWide ends at 80 + 60 = 140, so the next matrix starts at 144. With row_major the same
    // float3x4 takes 48 bytes instead of 60.
    EXPECT_EQ(got["uRows"], std::make_pair(144u, 48u)); // 3 rows of float4
    EXPECT_EQ(got["uPair"], std::make_pair(192u, 8u));
    // uPair ends at 200, rounded up to a multiple of 16.
    EXPECT_EQ(binary->reflection.constantBufferSize, 208u);
}

TEST(ShaderCompiler, InputsAndOutputsTakeTheirLocationsFromTheirSemantics)
{
    // Declared out of order: the front end alone would number them 0, 1, 2.
    auto vertex = compileStage(R"(
BEGIN_PARAMS
    INPUT3(vec4, inColor)
    INPUT0(vec3, inPosition)
    INPUT_VERTEXID(vertexID)
    OUTPUT5(vec4, vColor)
    OUTPUT2(vec2, vExtra)
END_PARAMS
{
    vColor = inColor;
    vExtra = vec2(float(vertexID), 0.0);
    OUT_POSITION = vec4(inPosition, 1.0);
}
)",
                               SHADER_VERTEX);
    ASSERT_TRUE(vertex);
    SpirvView v(vertex->words);
    // inColor is declared first yet must get 3, the number in its INPUT3 macro.
    EXPECT_EQ(v.decoration("inColor", spv::DecorationLocation), 3);
    EXPECT_EQ(v.decoration("inPosition", spv::DecorationLocation), 0);
    EXPECT_EQ(v.decoration("vColor", spv::DecorationLocation), 5);
    EXPECT_EQ(v.decoration("vExtra", spv::DecorationLocation), 2);
    // The vertex ID is a built-in and not a vertex attribute, so three declared inputs give two
    // entries.
    ASSERT_EQ(vertex->reflection.vertexInputs.size(), 2u);
    // The entries are ordered by location and not by declaration, so inPosition comes first with
    // its three components.
    EXPECT_EQ(vertex->reflection.vertexInputs[0].location, 0u);
    EXPECT_EQ(vertex->reflection.vertexInputs[0].components, 3u);
    EXPECT_EQ(vertex->reflection.vertexInputs[1].location, 3u);
    EXPECT_EQ(vertex->reflection.vertexInputs[1].components, 4u);

    auto pixel = compileStage(R"(
BEGIN_PARAMS
    INPUT5(vec4, vColor)
    INPUT2(vec2, vExtra)
    INPUT7(uint, vIndex)
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR2(vec4)
END_PARAMS
{
    OUT_COLOR0 = vColor + vExtra.x + float(vIndex);
    OUT_COLOR2 = vColor;
}
)",
                              SHADER_PIXEL);
    ASSERT_TRUE(pixel);
    SpirvView p(pixel->words);
    // These are the locations the vertex stage above writes vColor and vExtra to. Vulkan matches
    // the stages by location, so both sides have to agree.
    EXPECT_EQ(p.decoration("vColor", spv::DecorationLocation), 5);
    EXPECT_EQ(p.decoration("vExtra", spv::DecorationLocation), 2);
    EXPECT_EQ(p.decoration("vIndex", spv::DecorationLocation), 7);
    // Vulkan requires integer inputs of the pixel stage to be flat, while the float colour must
    // stay interpolated.
    EXPECT_TRUE(p.decorated("vIndex", spv::DecorationFlat));
    EXPECT_FALSE(p.decorated("vColor", spv::DecorationFlat));
    EXPECT_EQ(p.decoration("OUT_COLOR2", spv::DecorationLocation), 2);
    // The count is the highest colour output plus one: outputs 0 and 2 give 3, although output 1
    // is not declared.
    EXPECT_EQ(pixel->reflection.renderTargetCount, 3u);

    // Nothing of the front end's semantic strings is left for the driver.
    for (const auto& binary : {vertex, pixel}) {
        SpirvView view(binary->words);
        // The semantic decoration belongs to that extension, so the two have to disappear
        // together.
        EXPECT_FALSE(view.anyDecoration(spv::DecorationUserSemantic));
        EXPECT_FALSE(view.hasExtension("SPV_GOOGLE_hlsl_functionality1"));
    }
}

TEST(ShaderCompiler, PixelBuiltInsAreMadeUsableForVulkan)
{
    // The three built-ins are used without being declared as parameters, and each needs a
    // different correction.
    auto pixel = compileStage(R"(
BEGIN_PARAMS
    INPUT0(vec4, vColor)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vColor * float(WAVE_LANECOUNT) + float(IN_COVERAGE) + float(IN_PRIMITIVEID);
}
)",
                              SHADER_PIXEL);
    ASSERT_TRUE(pixel);
    SpirvView p(pixel->words);
    // The coverage input reads the sample mask, not an undefined varying.
    const uint32_t coverage = p.idOf("IN_COVERAGE");
    // 0 is not a valid SPIR-V id, so it means that no variable has this name.
    ASSERT_NE(coverage, 0u);
    EXPECT_EQ(p.decorations(coverage, spv::DecorationBuiltIn), std::vector<uint32_t>{spv::BuiltInSampleMask});
    // SPIR-V does not allow a variable to carry both a built-in and a location.
    EXPECT_TRUE(p.decorations(coverage, spv::DecorationLocation).empty());
    // Integer built-ins of the pixel stage are flat (the lane count arrives as one).
    bool subgroupSizeFlat = false;
    // The lane count is looked for by its built-in number and not by a name. Operand 0 of
    // OpDecorate is the decorated id, 1 the decoration and 2 the built-in. If no such variable
    // exists, the flag stays false and the test fails.
    for (const spirv::Instruction& in : p.module().instructions)
        if (in.opcode == spv::OpDecorate && in.operand(1) == spv::DecorationBuiltIn &&
            in.operand(2) == spv::BuiltInSubgroupSize)
            subgroupSizeFlat = !p.decorations(in.operand(0), spv::DecorationFlat).empty();
    EXPECT_TRUE(subgroupSizeFlat);
    EXPECT_TRUE(p.hasCapability(spv::CapabilityGeometry)); // the primitive ID needs it

    // A pixel stage that leaves the primitive ID unused does not ask for geometry shaders.
    auto plain = compileStage("BEGIN_PARAMS OUTPUT_COLOR0(vec4) END_PARAMS { OUT_COLOR0 = vec4(1, 0, 0, 1); }",
                              SHADER_PIXEL);
    ASSERT_TRUE(plain);
    // The capability depends on an optional device feature, so a shader that does not need it
    // should not demand it.
    EXPECT_FALSE(SpirvView(plain->words).hasCapability(spv::CapabilityGeometry));
}

TEST(ShaderCompiler, GlobalArraysAreUnboundedAndIndexedNonUniformly)
{
    // vMaterial can differ between neighbouring pixels, while uIndex is the same for the whole
    // draw. The source reaches into the arrays both ways, and reads gBuffers twice with the same
    // index.
    auto pixel = compileStage(R"(
USE_GLOBAL_TEXTURE2D(gTextures, 2);
USE_GLOBAL_RAWBUFFER(gBuffers, 3);
USE_SAMPLER(uSampler);
uint uIndex;
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(uint, vMaterial)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = resourceByIndex(gTextures, vMaterial).Sample(uSampler, vTexCoord);
    c += resourceByUniformIndex(gTextures, uIndex).Sample(uSampler, vTexCoord);
    c.x += asfloat(rawLoad(resourceByIndex(gBuffers, vMaterial), 4));
    c.y += rawLoadT(resourceByIndex(gBuffers, vMaterial), 8, vec2).y;
    OUT_COLOR0 = c;
}
)",
                              SHADER_PIXEL);
    ASSERT_TRUE(pixel);
    const ShaderBinding* textures = binding(*pixel, "gTextures");
    const ShaderBinding* buffers = binding(*pixel, "gBuffers");
    ASSERT_TRUE(textures && buffers);
    // An array size of 0 stands for an array without a bound.
    EXPECT_EQ(textures->arraySize, 0u);
    // The second macro argument is the descriptor set, so each global array has a set to itself
    // and starts at binding 0.
    EXPECT_EQ(textures->set, 2u);
    EXPECT_EQ(textures->binding, 0u);
    EXPECT_EQ(buffers->arraySize, 0u);
    EXPECT_EQ(buffers->set, 3u);
    // Differs from USE_RAWBUFFER in the first test, which gives a StorageBuffer: the raw buffers
    // of a global array are texel buffers. The capability checked below for non-uniform indexing
    // follows from that.
    EXPECT_EQ(buffers->descriptor, ShaderDescriptor::TexelBuffer);

    SpirvView p(pixel->words);
    // At least one unbounded array type for the textures and one for the buffers.
    EXPECT_EQ(p.count(spv::OpTypeRuntimeArray) >= 2, true);
    EXPECT_TRUE(p.hasCapability(spv::CapabilityRuntimeDescriptorArray));
    EXPECT_TRUE(p.hasCapability(spv::CapabilityShaderNonUniform));
    EXPECT_TRUE(p.hasCapability(spv::CapabilitySampledImageArrayNonUniformIndexing));
    EXPECT_TRUE(p.hasCapability(spv::CapabilityUniformTexelBufferArrayNonUniformIndexing));
    // Every access chain into a global array, and what is loaded through it, is non-uniform.
    size_t chains = 0;
    for (const spirv::Instruction& in : p.module().instructions) {
        if (in.opcode != spv::OpAccessChain)
            continue;
        // Operand 1 of OpAccessChain is the result id and operand 2 the base variable, so this
        // keeps the chains that start at one of the two arrays.
        if (in.operand(2) != p.idOf("gTextures") && in.operand(2) != p.idOf("gBuffers"))
            continue;
        ++chains;
        EXPECT_FALSE(p.decorations(in.operand(1), spv::DecorationNonUniform).empty());
    }
    // Without a lower bound the loop would pass on a module with no matching chains. The source
    // makes four accesses, but the two to gBuffers use the same index and may share one chain.
    EXPECT_GE(chains, 3u);
}

TEST(ShaderCompiler, ComputeStageReportsItsThreadGroupSize)
{
    // The buffer is both updated atomically and stored to, and the wave and group values are used
    // without being declared as parameters.
    auto compute = compileStage(R"(
USE_INTERLOCKED_BUFFER(uOut, 0);
COMPUTE(8, 4, 2)
{
    uint prev;
    interlockedAdd(uOut, 0, WAVE_LANECOUNT, prev);
    interlockedStore(uOut, GROUP_INDEX + 1, waveSum(DISPATCH_THREAD_ID.x));
}
)",
                                SHADER_COMPUTE);
    ASSERT_TRUE(compute);
    EXPECT_EQ(compute->reflection.threadGroupSize[0], 8u);
    EXPECT_EQ(compute->reflection.threadGroupSize[1], 4u);
    EXPECT_EQ(compute->reflection.threadGroupSize[2], 2u);
    const ShaderBinding* out = binding(*compute, "uOut");
    ASSERT_NE(out, nullptr);
    // Register 0 of class 2, by the same rule of 1000 per class as in the pixel test.
    EXPECT_EQ(out->binding, 2000u);
    EXPECT_EQ(out->inputKind, INPUT_LOADSTORE_RAW);
    EXPECT_TRUE(out->writable);
}

TEST(ShaderCompiler, FailuresAreReportedWithTheFileName)
{
    struct Case {
        const char* what;
        ShaderType stage;
        const char* source;
        const char* diagnostic; // part of the second report
    };
    // The first source lacks a semicolon. In the shared location case the declarations are fine
    // one by one, and it is the repeated INPUT1 that must be refused. The last source has nothing
    // wrong but an unknown attribute, which shows that a warning alone fails the compile.
    const Case cases[] = {
        {"syntax error", SHADER_PIXEL, "BEGIN_PARAMS OUTPUT_COLOR0(vec4) END_PARAMS { OUT_COLOR0 = vec4(1, 2, 3, 4) }",
         "broken.hlsl"},
        {"undeclared name", SHADER_COMPUTE, "COMPUTE(1, 1, 1) { undefinedThing = 1; }", "undefinedThing"},
        {"barycentrics", SHADER_PIXEL,
         "BEGIN_PARAMS INPUT_BARYCENTRICS(bary) OUTPUT_COLOR0(vec4) END_PARAMS { OUT_COLOR0 = vec4(bary, 1); }",
         "SV_Barycentrics"},
        {"shared location", SHADER_PIXEL,
         "BEGIN_PARAMS INPUT1(vec4, a) INPUT1(vec4, b) OUTPUT_COLOR0(vec4) END_PARAMS { OUT_COLOR0 = a + b; }",
         "location 1"},
        {"warning", SHADER_PIXEL,
         "BEGIN_PARAMS OUTPUT_COLOR0(vec4) END_PARAMS { OUT_COLOR0 = 0; [rux_unknown] if (OUT_COLOR0.x > 0) OUT_COLOR0.y = 1; }",
         "unrecognized attribute"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> reports = failingCompile(c.source, c.stage);
        // Has to stop the test on a mismatch, since both reports are indexed below.
        ASSERT_EQ(reports.size(), 2u) << c.what;
        EXPECT_EQ(reports[0], "Failed to compile shader: broken.hlsl") << c.what;
        // Looks for a fragment, because the full wording of the diagnostics comes from the
        // compiler.
        EXPECT_NE(reports[1].find(c.diagnostic), std::string::npos) << c.what << ": " << reports[1];
    }
}

TEST(ShaderCompiler, UnnamedSourcesAreNumbered)
{
    // The counter is shared by the whole process and earlier tests may have advanced it, so the
    // expected names are worked out from its current value and not from 0.
    const int64_t next = peekUnnamedShaderCounter();
    ReportCapture reports;
    ShaderCode code;
    EXPECT_FALSE(code.create("COMPUTE(1, 1, 1) { broken }", SHADER_COMPUTE));
    EXPECT_FALSE(code.create("COMPUTE(1, 1, 1) { broken }", SHADER_COMPUTE));
    // Two failed compiles with two reports each; the diagnostics are at index 1 and 3.
    ASSERT_EQ(reports.messages.size(), 4u);
    EXPECT_EQ(reports.messages[0], "Failed to compile shader: Unknown shader");
    EXPECT_NE(reports.messages[1].find("shader_" + std::to_string(next) + ".hlsl"), std::string::npos)
        << reports.messages[1];
    // Compiling the identical text again still takes a new number, and a failed compile uses one
    // up.
    EXPECT_NE(reports.messages[3].find("shader_" + std::to_string(next + 1) + ".hlsl"), std::string::npos)
        << reports.messages[3];
}

// Stands in for a file system: the map holds the known paths, and asked records each requested
// name in order, found or not.
struct IncludeTable {
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;

    // A plain function pointer carries no object, so the table comes in through the user pointer.
    // The returned text belongs to the map, so the table must not change while a compile runs.
    static bool load(const char* name, void* user, const char** data, uint32_t* size)
    {
        auto* self = static_cast<IncludeTable*>(user);
        self->asked.push_back(name);
        auto it = self->files.find(name);
        if (it == self->files.end())
            return false;
        *data = it->second.c_str();
        *size = static_cast<uint32_t>(it->second.size());
        return true;
    }
};

TEST(ShaderCompiler, IncludesResolveNextToTheIncludingFileFirst)
{
    // Each name is resolved against the folder of the file that includes it: "common.h" in
    // shaders/main.frag becomes shaders/common.h, and "scale.h" in shaders/lib/colors.h becomes
    // shaders/lib/scale.h. The table holds just these full paths, so the compile succeeds only if
    // they are asked for.
    IncludeTable table;
    table.files["shaders/lib/colors.h"] = "#include \"scale.h\"\nvec4 tint(vec4 c) { return c * SCALE; }\n";
    table.files["shaders/lib/scale.h"] = "#define SCALE 0.5\n";
    table.files["shaders/common.h"] = "#include \"lib/colors.h\"\n";
    ReportCapture reports;
    ShaderCodeDesc desc;
    desc.source = "#include \"common.h\"\nBEGIN_PARAMS OUTPUT_COLOR0(vec4) END_PARAMS { OUT_COLOR0 = tint(vec4(1, 1, 1, 1)); }";
    desc.name = "shaders/main.frag";
    desc.type = SHADER_PIXEL;
    desc.addPreamble = true;
    desc.includeCallback = &IncludeTable::load;
    desc.includeUserData = &table;
    ShaderCode code;
    EXPECT_TRUE(code.create(desc)) << reports.all();
    // Nothing may be asked for before this name, not even the bare "common.h".
    EXPECT_EQ(table.asked.front(), "shaders/common.h");

    // A file nobody can provide fails the compile with the front end's message.
    table.files.erase("shaders/lib/scale.h");
    // Uses the same description again, so the includes must be looked up anew and not taken from
    // the first compile.
    EXPECT_FALSE(code.create(desc));
    ASSERT_GE(reports.messages.size(), 2u);
    // The capture covers both calls, so finding the failure at index 0 also shows that the first
    // compile reported nothing.
    EXPECT_EQ(reports.messages[0], "Failed to compile shader: shaders/main.frag");
    EXPECT_NE(reports.messages[1].find("scale.h"), std::string::npos) << reports.messages[1];
}

TEST(ShaderCompiler, CompiledWordsCanBeLoadedAgainAndDamagedWordsAreRefused)
{
    ShaderCodeDesc desc;
    desc.source = kPixelResources;
    desc.type = SHADER_PIXEL;
    desc.addPreamble = true;
    // The words are read back from the binary below, so the compile is asked to keep them.
    desc.retainAssembly = true;
    ShaderCode code;
    ASSERT_TRUE(code.create(desc));
    std::vector<uint32_t> words(code.getBinary()->words);

    ShaderCodeDesc again;
    again.assembly = words.data();
    // The size is given in bytes, four for each word.
    again.assemblySize = static_cast<uint32_t>(words.size() * 4);
    again.type = SHADER_PIXEL;
    ShaderCode loaded;
    ASSERT_TRUE(loaded.create(again));
    // The second object was given nothing but words and a stage, so its reflection must have been
    // rebuilt from the SPIR-V itself.
    EXPECT_EQ(loaded.getBinary()->reflection.constants.size(), code.getBinary()->reflection.constants.size());
    EXPECT_EQ(loaded.getBinary()->reflection.bindings.size(), code.getBinary()->reflection.bindings.size());

    struct Damage {
        const char* what;
        std::function<void(std::vector<uint32_t>&, uint32_t&)> apply; // words, byte size
    };
    // A SPIR-V header is five words, so 20 bytes is a header with no instructions and w[5] is the
    // first instruction. Its upper 16 bits hold the instruction's length in words and its lower 16
    // bits the opcode: 0xFFFF0000 claims 65535 words, and masking with 0xFFFF leaves a length of
    // 0, on which a careless reader would never move forward.
    const Damage damages[] = {
        {"truncated", [](auto& w, uint32_t& size) { w.resize(w.size() / 2); size = w.size() * 4; }},
        {"header only", [](auto& w, uint32_t& size) { w.resize(5); size = 20; }},
        {"wrong magic", [](auto& w, uint32_t&) { w[0] ^= 0x10; }},
        {"instruction longer than the module", [](auto& w, uint32_t&) { w[5] = 0xFFFF0000u | (w[5] & 0xFFFF); }},
        {"zero-length instruction", [](auto& w, uint32_t&) { w[5] &= 0xFFFF; }},
        {"size not a whole number of words", [](auto&, uint32_t& size) { size -= 3; }},
    };
    for (const Damage& d : damages) {
        // A fresh copy for each case, so one damage does not carry over into the next.
        std::vector<uint32_t> bad(words);
        uint32_t byteSize = static_cast<uint32_t>(bad.size() * 4);
        d.apply(bad, byteSize);
        ReportCapture reports;
        ShaderCodeDesc broken;
        // Taken after apply, so that pointer and size describe the damaged words.
        broken.assembly = bad.data();
        broken.assemblySize = byteSize;
        broken.type = SHADER_PIXEL;
        ShaderCode refused;
        EXPECT_FALSE(refused.create(broken)) << d.what;
        // Whatever the damage is, the report must contain this one text.
        EXPECT_TRUE(reports.contains("invalid SPIR-V assembly")) << d.what << "\n" << reports.all();
    }
}

} // namespace
} // namespace rux
