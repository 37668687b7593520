/*
 * Checks the path from shader source to a linked program: a descriptor is validated, a stage is
 * compiled into a code object, codes are attached in order, and reflection then fills the
 * parameter list that name lookups use. Failures are observed through a capture of the library's
 * reports, often compared as a complete list, so an extra or reordered message also fails a test.
 * A failed creation leaves a program empty even if it was valid before. The backend is replaced by
 * a counting fake in one test, which puts the previous factory back.
 */
#include "rux/src/Shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rux/src/GpuTestSupport.h"
#include "rux/src/ParamSlots.h"

namespace rux {
namespace {

using test::ReportCapture;

const char* const kVertex = R"(
mat4 uTransform;
vec4 uShared;
BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    OUTPUT0(vec4, vColor)
END_PARAMS
{
    vColor = uShared;
    OUT_POSITION = mul(uTransform, vec4(inPosition, 1.0));
}
)";

// Declares its resources ahead of its constants, although reflection lists constants first.
// uShared also exists in the vertex source, which gives lookups by name two candidates in
// different stages.
const char* const kPixel = R"(
USE_TEXTURE2D(albedo);
USE_TYPEDBUFFER(float4, palette);
USE_GLOBAL_TEXTURE2D(gTextures, 2);
vec4 uTint;
mat4 uMatrix;
vec4 uShared;
BEGIN_PARAMS
    INPUT0(vec4, vColor)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = texture2D(albedo, vColor.xy) * uTint + mul(uMatrix, vColor) + palette[0] + uShared +
                 resourceByIndex(gTextures, uint(vColor.z)).Sample(albedo__samp, vColor.xy);
}
)";

const char* const kCompute = R"(
USE_INTERLOCKED_BUFFER(uOut, 0);
uint uCount;
COMPUTE(64, 1, 1) { interlockedStore(uOut, DISPATCH_THREAD_ID.x, uCount); }
)";

// Compiles one stage with its own capture, so the messages are shown only if compiling fails. The
// check is not fatal: after a failure the caller still receives the code object, in an invalid
// state.
ShaderCode compiled(const char* source, ShaderType stage)
{
    ShaderCode code;
    ReportCapture reports;
    EXPECT_TRUE(code.create(source, stage)) << reports.all();
    return code;
}

TEST(ShaderCodeDesc, DescriptorsAreCheckedBeforeAnythingIsCompiled)
{
    const uint32_t word = 0;
    struct Case {
        const char* what;
        ShaderCodeDesc desc;
        std::vector<std::string> reports; // empty: valid
    };
    auto make = [&](const char* source, const void* assembly, uint32_t size, uint16_t type) {
        ShaderCodeDesc d;
        d.source = source;
        d.assembly = assembly;
        d.assemblySize = size;
        d.type = type;
        return d;
    };
    // The second case has an assembly pointer but size 0, which is an error, whereas the last
    // shows that a source needs no size.
    const Case cases[] = {
        {"nothing", make(nullptr, nullptr, 0, SHADER_PIXEL),
         {"no source or assembly specified, at least one must be present", "invalid ShaderCodeDesc"}},
        {"empty assembly", make(nullptr, &word, 0, SHADER_PIXEL),
         {"invalid value (assemblySize)", "invalid ShaderCodeDesc"}},
        {"no stage", make("x", nullptr, 0, SHADER_NONE), {"invalid type", "invalid ShaderCodeDesc"}},
        {"source with size 0", make("x", nullptr, 0, SHADER_PIXEL), {}},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        EXPECT_EQ(c.desc.valid(true), c.reports.empty()) << c.what;
        // Valid descriptors stop here, since the text x passes the check but is no shader to
        // compile.
        if (c.reports.empty())
            continue;
        ShaderCode code;
        // Discards what valid(true) reported above, so the list compared next comes from create
        // alone: the specific reason first, then the summary.
        reports.messages.clear();
        EXPECT_FALSE(code.create(c.desc)) << c.what;
        EXPECT_EQ(reports.messages, c.reports) << c.what;
        reports.messages.clear();
        EXPECT_FALSE(c.desc.valid(false));
        EXPECT_TRUE(reports.messages.empty()) << c.what;
    }
}

TEST(ShaderCode, AssemblyIsOnlyHandedOutWhenRetained)
{
    ReportCapture reports;
    ShaderCode empty;
    EXPECT_EQ(empty.getAssemblySize(), 0u);
    EXPECT_EQ(empty.getAssembly(), nullptr);
    // Both getters report twice on an empty object, the general state first and then what could
    // not be fetched.
    EXPECT_EQ(reports.messages, (std::vector<std::string>{
                                    "shader code has not been created successfully",
                                    "cannot get assembly size, code is not valid",
                                    "shader code has not been created successfully",
                                    "cannot get assembly, code is not valid",
                                }));

    // Compiled successfully but without retaining its assembly, so the getters return 0 and null
    // with one message apiece, while the code itself stays usable for linking.
    ShaderCode code = compiled(kCompute, SHADER_COMPUTE);
    reports.messages.clear();
    EXPECT_EQ(code.getAssemblySize(), 0u);
    EXPECT_EQ(code.getAssembly(), nullptr);
    ASSERT_EQ(reports.messages.size(), 2u);
    EXPECT_NE(reports.messages[0].find("assembly not available; to retain"), std::string::npos);
    EXPECT_NE(reports.messages[1].find("assembly not available, to retain"), std::string::npos);

    ShaderCodeDesc desc;
    desc.source = kCompute;
    desc.type = SHADER_COMPUTE;
    desc.addPreamble = true;
    desc.retainAssembly = true;
    ASSERT_TRUE(code.create(desc));
    // SPIR-V consists of 4-byte words and starts with a header of five, so a real module exceeds
    // 20 bytes and opens with the magic number.
    EXPECT_EQ(code.getAssemblySize() % 4, 0u);
    EXPECT_GT(code.getAssemblySize(), 20u);
    EXPECT_EQ(*static_cast<const uint32_t*>(code.getAssembly()), 0x07230203u);

    ShaderCode moved(std::move(code));
    // Moving empties the source object, including its stage type.
    EXPECT_FALSE(code.valid(false));
    EXPECT_EQ(code.getType(), SHADER_NONE);
    EXPECT_TRUE(moved.valid(false));
    EXPECT_EQ(moved.getType(), SHADER_COMPUTE);
}

TEST(Shader, LinkingAttachesCodesInOrderUpToTheFirstNull)
{
    ShaderCode vertex = compiled(kVertex, SHADER_VERTEX);
    ShaderCode pixel = compiled(kPixel, SHADER_PIXEL);
    ReportCapture reports;
    Shader program;
    // The null in the middle ends the list, although the count is 3: the vertex stage is attached,
    // the pixel stage is never reached, and uTint is unknown.
    const ShaderCode* withGap[] = {&vertex, nullptr, &pixel};
    ASSERT_TRUE(program.create(withGap, 3)) << reports.all();
    EXPECT_NE(program.getStage(SHADER_VERTEX), nullptr);
    EXPECT_EQ(program.getStage(SHADER_PIXEL), nullptr);
    EXPECT_EQ(program.getParameter("uTint"), -1);

    // With null in front nothing is attached, which is an error. The program built just before is
    // lost as well.
    const ShaderCode* leadingNull[] = {nullptr, &vertex};
    EXPECT_FALSE(program.create(leadingNull, 2));
    EXPECT_TRUE(reports.contains("no code objects successfully attached, aborting creation"));
    EXPECT_FALSE(program.valid(false));

    reports.messages.clear();
    ShaderCode empty;
    const ShaderCode* notCompiled[] = {&vertex, &empty};
    EXPECT_FALSE(program.create(notCompiled, 2));
    // A code that was never compiled stops the creation with this single message, even though the
    // vertex stage before it was fine.
    EXPECT_EQ(reports.messages, std::vector<std::string>{"cannot attach code object"});

    reports.messages.clear();
    // The cast chooses among the overloads of create, as a bare nullptr would not say which
    // pointer type is meant.
    EXPECT_FALSE(program.create(static_cast<const ShaderCode* const*>(nullptr), 0));
    EXPECT_EQ(reports.messages, std::vector<std::string>{"no code objects successfully attached, aborting creation"});
}

TEST(Shader, AtMostSixtyFourCodesAreAccepted)
{
    std::vector<ShaderCode> codes(65);
    codes[0] = compiled(kCompute, SHADER_COMPUTE);
    for (size_t i = 1; i < codes.size(); ++i)
        codes[i] = compiled(kCompute, SHADER_COMPUTE);
    ReportCapture reports;
    Shader program;
    EXPECT_TRUE(program.create(codes.data(), 64)) << reports.all();
    // One code beyond the limit is rejected as a whole, not cut down to 64, and the program that
    // had just linked becomes invalid.
    EXPECT_FALSE(program.create(codes.data(), 65));
    EXPECT_EQ(reports.messages, std::vector<std::string>{"too many ShaderCode objects, maximum is 64"});
    EXPECT_FALSE(program.valid(false));
}

TEST(Shader, ReflectionFillsTheParameterList)
{
    ReportCapture reports;
    Shader program;
    ASSERT_TRUE(program.create(kVertex, kPixel)) << reports.all();
    ASSERT_TRUE(program.valid());

    // Per stage: constants in declaration order, then resources.
    std::vector<std::pair<std::string, uint32_t>> order;
    for (uint32_t i = 0; i < program.getParameters().getCount(); ++i)
        order.push_back({program.getParameters().getParams()[i].name, program.getParameters().getParams()[i].stage});
    // A parameter's ID is its position in this list: uTransform 0, the vertex uShared 1, uTint 2,
    // uMatrix 3, the pixel uShared 4, albedo 5 and palette 6.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"uTransform", SHADER_VERTEX}, {"uShared", SHADER_VERTEX}, {"uTint", SHADER_PIXEL},
        {"uMatrix", SHADER_PIXEL},     {"uShared", SHADER_PIXEL},  {"albedo", SHADER_PIXEL},
        {"palette", SHADER_PIXEL},
    };
    EXPECT_EQ(order, expected);

    // Constants point into the stage's copy at their offsets.
    const ShaderParam& tint = program.getParameterInfo(program.getParameter("uTint"));
    const ShaderParam& matrix = program.getParameterInfo(program.getParameter("uMatrix"));
    EXPECT_EQ(tint.type, PARAM_FLOAT);
    EXPECT_EQ(tint.size, 16u);
    EXPECT_EQ(matrix.size, 64u);
    // uTint is the first constant of the pixel stage and occupies bytes 0 to 15, so uMatrix begins
    // at byte 16 and its 64 bytes end at 79.
    EXPECT_EQ(static_cast<uint8_t*>(tint.constantData()), program.getConstants(SHADER_PIXEL).bytes);
    EXPECT_EQ(static_cast<uint8_t*>(matrix.constantData()) - static_cast<uint8_t*>(tint.constantData()), 16);

    // The texture and its sampler share one record.
    const ShaderParam& albedo = program.getParameterInfo(program.getParameter("albedo"));
    EXPECT_EQ(albedo.type, PARAM_TEXTURE);
    // Storage of a resource packs its slots, stage and kind into one value. Slot numbers start at
    // 1 here: albedo has 1 and palette, declared next, has 2.
    const ParamSlots slots = ParamSlots::fromStorage(albedo.storage);
    EXPECT_EQ(slots.resource, 1u);
    EXPECT_EQ(slots.sampler, 1u);
    EXPECT_EQ(slots.stage, SHADER_PIXEL);
    EXPECT_EQ(slots.inputKind, INPUT_TEXTURE);
    const ShaderParam& palette = program.getParameterInfo(program.getParameter("palette"));
    EXPECT_EQ(palette.type, PARAM_BUFFER);
    EXPECT_EQ(ParamSlots::fromStorage(palette.storage).resource, 2u);
    // The unbounded array is reached through the global table, not by name.
    EXPECT_EQ(program.getParameter("gTextures"), -1);

    // Names by stage.
    EXPECT_EQ(program.getParameter("uTransform", SHADER_PIXEL), -1);
    EXPECT_EQ(program.getParameter("uTransform", SHADER_VERTEX), 0);
    EXPECT_EQ(program.getParameter("uShared", SHADER_PIXEL), 4);
    // Without a stage the first match in the list wins, here the vertex one.
    EXPECT_EQ(program.getParameter("uShared"), 1);
    // IDs outside the list, too large or negative, yield an empty record, so a failed lookup's -1
    // can be passed on.
    EXPECT_EQ(program.getParameterInfo(999).stage, SHADER_NONE);
    EXPECT_STREQ(program.getParameterInfo(-1).name, "");
}

TEST(Shader, RetainedParametersKeepTheirIDsAcrossRebuilds)
{
    ShaderCode vertex = compiled(kVertex, SHADER_VERTEX);
    ShaderCode pixel = compiled(kPixel, SHADER_PIXEL);
    ShaderCode smaller = compiled(
        "vec4 uShared; BEGIN_PARAMS INPUT0(vec4, vColor) OUTPUT_COLOR0(vec4) END_PARAMS { OUT_COLOR0 = uShared; }",
        SHADER_PIXEL);
    Shader program;
    // Must be set before destroy, which otherwise clears the list and with it the IDs.
    program.setRetainParameters(true);
    const ShaderCode* codes[] = {&vertex, &pixel};
    ASSERT_TRUE(program.create(codes, 2));
    const int16_t tint = program.getParameter("uTint");
    const int16_t shared = program.getParameter("uShared", SHADER_PIXEL);
    program.destroy();
    EXPECT_FALSE(program.valid(false));
    EXPECT_EQ(program.getParameter("uTint"), tint);
    ASSERT_TRUE(program.create(codes, 2));
    EXPECT_EQ(program.getParameter("uTint"), tint);
    EXPECT_EQ(program.getParameterInfo(tint).type, PARAM_FLOAT);

    // A rebuild whose code no longer declares a parameter keeps an empty record for it.
    const ShaderCode* rebuilt[] = {&vertex, &smaller};
    // The smaller pixel stage has no uTint, whose record is emptied but keeps its place. The pixel
    // uShared therefore stays at 4, whereas a list built afresh would put it at 2.
    ASSERT_TRUE(program.rebuild(rebuilt, 2));
    EXPECT_EQ(program.getParameter("uTint"), tint);
    EXPECT_EQ(program.getParameterInfo(tint).type, PARAM_NONE);
    EXPECT_EQ(program.getParameterInfo(tint).storage, 0u);
    EXPECT_EQ(program.getParameter("uShared", SHADER_PIXEL), shared);
    EXPECT_NE(program.getParameterInfo(shared).storage, 0u);

    // Without retaining, destroying clears the list.
    program.setRetainParameters(false);
    program.destroy();
    EXPECT_EQ(program.getParameters().getCount(), 0u);
}

TEST(Shader, AComputeStageMakesAComputeProgram)
{
    ShaderCode vertex = compiled(kVertex, SHADER_VERTEX);
    ShaderCode compute = compiled(kCompute, SHADER_COMPUTE);
    const ShaderCode* codes[] = {&vertex, &compute};
    Shader program;
    ASSERT_TRUE(program.create(codes, 2));
    EXPECT_TRUE(program.isCompute());
    EXPECT_NE(program.getParameter("uCount"), -1);
    EXPECT_EQ(program.getParameter("uTransform"), -1); // the vertex stage is ignored
}

TEST(Shader, AFailedStageLeavesTheProgramEmpty)
{
    ReportCapture reports;
    Shader program;
    ASSERT_TRUE(program.create(kCompute));
    // The program was valid as a compute shader; the broken vertex source removes that stage and
    // its parameters too.
    EXPECT_FALSE(program.create("BEGIN_PARAMS syntax error", kPixel));
    EXPECT_FALSE(program.valid(true));
    EXPECT_EQ(reports.messages.back(), "shader has not been created successfully");
    EXPECT_EQ(program.getParameters().getCount(), 0u);
    EXPECT_EQ(program.getStage(SHADER_COMPUTE), nullptr);
}

// Counts calls in static members, since the factory is a plain function and the counts must remain
// readable after the program has released its delegates.
struct FakeDelegate : ShaderDelegate {
    static inline int created = 0, released = 0, finalized = 0;
    static inline bool fail = false;
    static ShaderDelegate* make()
    {
        ++created;
        return new FakeDelegate;
    }
    bool finalize(const Shader& shader) override
    {
        ++finalized;
        // The backend sees every attached stage when it builds the pipeline layout.
        EXPECT_NE(shader.getStage(SHADER_COMPUTE), nullptr);
        return !fail;
    }
    void release() override { ++released; }
};

TEST(Shader, TheBackendDelegateFinalizesAndReleasesThePrograms)
{
    const ShaderDelegateFactory previous = Shader::getDelegateFactory();
    Shader::setDelegateFactory(&FakeDelegate::make);
    FakeDelegate::created = FakeDelegate::released = FakeDelegate::finalized = 0;
    {
        ReportCapture reports;
        Shader program;
        ASSERT_TRUE(program.create(kCompute));
        EXPECT_NE(program.getDelegate(), nullptr);
        EXPECT_EQ(FakeDelegate::finalized, 1);

        FakeDelegate::fail = true;
        EXPECT_FALSE(program.create(kCompute));
        EXPECT_EQ(reports.messages, std::vector<std::string>{"cannot finalize shader, aborting creation"});
        EXPECT_EQ(program.getDelegate(), nullptr);
        EXPECT_EQ(program.getParameters().getCount(), 0u);
        FakeDelegate::fail = false;
        ASSERT_TRUE(program.create(kCompute));
    }
    // Three creations were tried, the second with fail set, and each made a delegate. All three
    // are released: the failed one during its creation, the others by the time the program leaves
    // the scope above, which is why the counts are checked out here.
    EXPECT_EQ(FakeDelegate::created, 3);
    EXPECT_EQ(FakeDelegate::released, 3);
    Shader::setDelegateFactory(previous);
}

TEST(Shader, NumberedSourceExcerpts)
{
    struct Case {
        const char* text;
        int32_t first, last;
        bool warning;
        const char* expected;
    };
    // Lines count from 1 and the range includes both ends. A start of 0 is raised to 1 and an end
    // of 9 stops at the last line, which gets no line break if the text has none.
    const Case cases[] = {
        {"a\nb\nc\n", 2, 2, false, "002|b\n"},
        {"a\nb\nc\n", 0, 1, true, "001|a\n"},
        {"a\nb\nc", 2, 9, false, "002|b\n003|c"},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        logSourceWithLineNumbers(c.text, c.first, c.last, c.warning);
        ASSERT_EQ(reports.messages.size(), 1u);
        EXPECT_EQ(reports.messages[0], c.expected);
        EXPECT_EQ(reports.functions[0], "logSourceWithLineNumbers");
        EXPECT_EQ(reports.warnings[0], c.warning);
    }
    ReportCapture reports;
    logSourceWithLineNumbers(nullptr, 1, 2, false);
    EXPECT_TRUE(reports.messages.empty());
}

} // namespace
} // namespace rux
