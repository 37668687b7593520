/*
 * Turns a SPIR-V binary into a ShaderReflection: resource bindings, constant layout, vertex
 * inputs, render target count and thread group size. reflect parses the words, then walks the
 * instructions once to fill Tables, which index types, constants, names and decorations by result
 * id. After that walk it resolves each variable from its pointer type to its pointee, and
 * describeResource classifies the resources. Constants are laid out last, by reflectConstants and
 * packedSize, once the block that represents the stage's constants has been chosen. The tables
 * point into the parsed module, so they are usable only while it lives unchanged.
 */
#include "rux/src/shader/SpirvReflect.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <glslang/SPIRV/spirv.hpp>

#include "rux/src/shader/SpirvModule.h"

namespace rux::spirv {

namespace {

// Bounds the recursive type walks below, so a malformed module whose types refer to themselves
// ends with a zero or None result instead of exhausting the stack.
constexpr int kMaxTypeDepth = 32;

// Decorations gathered for one id, whether variable or type. The has flags tell an explicit set,
// binding or location 0 from an absent one.
struct Decorations {
    bool hasSet = false, hasBinding = false, hasLocation = false, builtIn = false;
    bool block = false, bufferBlock = false;
    uint32_t set = 0, binding = 0, location = 0, arrayStride = 0;
    // Word positions of the set and binding literals within the module, passed on in ShaderBinding
    // so that the numbers can be located in the binary again.
    uint32_t setWord = 0, bindingWord = 0;
};

// Layout of one struct member. SPIR-V attaches matrix stride and majority to the member rather
// than to the matrix type, which is why packedSize takes a Member along with the type id.
struct Member {
    std::string name;
    uint32_t offset = 0, matrixStride = 0;
    bool rowMajor = false, nonWritable = false;
};

// Lookup tables keyed by SPIR-V result id; members is keyed by struct id, then by zero-based
// member index. The type entries are borrowed pointers into the module's instruction list, so that
// list must not change while they are in use.
struct Tables {
    std::unordered_map<uint32_t, const Instruction*> types;
    std::unordered_map<uint32_t, uint32_t> constants;
    std::unordered_map<uint32_t, std::string> names;
    std::unordered_map<uint32_t, Decorations> decorations;
    std::unordered_map<uint32_t, std::map<uint32_t, Member>> members;
};

// Gives null for an id that is not a recorded type; callers test for that before reading operands.
const Instruction* type(const Tables& t, uint32_t id)
{
    auto it = t.types.find(id);
    return it == t.types.end() ? nullptr : it->second;
}

// Descends through vectors, matrices and arrays to the scalar at the bottom, so an array of
// float4x4 gives Float. Structs, runtime arrays and unknown ids give None.
ShaderNumeric reflectNumericOf(const Tables& t, uint32_t id, int depth = 0)
{
    const Instruction* in = type(t, id);
    if (!in || depth > kMaxTypeDepth)
        return ShaderNumeric::None;
    switch (in->opcode) {
    case spv::OpTypeFloat: return ShaderNumeric::Float;
    // Operand 2 of OpTypeInt is the signedness, 1 for signed; operand 1 is the width.
    case spv::OpTypeInt: return in->operand(2) ? ShaderNumeric::Sint : ShaderNumeric::Uint;
    case spv::OpTypeBool: return ShaderNumeric::Bool;
    case spv::OpTypeVector:
    case spv::OpTypeMatrix:
    case spv::OpTypeArray: return reflectNumericOf(t, in->operand(1), depth + 1);
    default: return ShaderNumeric::None;
    }
}

// Scalar width in bits of a numeric type (0 for others).
uint32_t scalarWidth(const Tables& t, uint32_t id, int depth = 0)
{
    const Instruction* in = type(t, id);
    if (!in || depth > kMaxTypeDepth)
        return 0;
    switch (in->opcode) {
    case spv::OpTypeFloat:
    case spv::OpTypeInt: return in->operand(1);
    // SPIR-V booleans have no width of their own. Counting them as 32 bits matches the 4 bytes
    // packedSize gives them and lets paramTypeOf accept them.
    case spv::OpTypeBool: return 32;
    case spv::OpTypeVector:
    case spv::OpTypeMatrix:
    case spv::OpTypeArray: return scalarWidth(t, in->operand(1), depth + 1);
    default: return 0;
    }
}

// Bytes a value of the type covers in a constant buffer, packed the source language's
// way: the last array element and the last matrix row or column are not padded.
uint32_t packedSize(const Tables& t, uint32_t id, const Member* member, int depth = 0)
{
    const Instruction* in = type(t, id);
    if (!in || depth > kMaxTypeDepth)
        return 0;
    switch (in->opcode) {
    case spv::OpTypeFloat:
    case spv::OpTypeInt: return in->operand(1) / 8;
    case spv::OpTypeBool: return 4;
    // Component count times component size, without padding: a float3 is 3 * 4 = 12 bytes.
    case spv::OpTypeVector: return in->operand(2) * packedSize(t, in->operand(1), nullptr, depth + 1);
    case spv::OpTypeMatrix: {
        const Instruction* column = type(t, in->operand(1));
        if (!column)
            return 0;
        const uint32_t columns = in->operand(2);
        const uint32_t rows = column->operand(2);
        const uint32_t component = packedSize(t, column->operand(1), nullptr, depth + 1);
        // Without a member or a stride decoration, rows or columns are taken to start 16 bytes
        // apart, one constant register each.
        const uint32_t stride = member && member->matrixStride ? member->matrixStride : 16;
        // Row-major: each of the rows is contiguous; column-major: each column.
        if (member && member->rowMajor)
            return rows == 0 ? 0 : stride * (rows - 1) + columns * component;
        // Four columns of three floats at stride 16 give 16 * 3 + 12 = 60 bytes. The same matrix
        // stored row-major has three rows of four floats, 16 * 2 + 16 = 48. The zero test keeps
        // the unsigned subtraction from wrapping.
        return columns == 0 ? 0 : stride * (columns - 1) + rows * component;
    }
    case spv::OpTypeArray: {
        auto length = t.constants.find(in->operand(2));
        const uint32_t count = length == t.constants.end() ? 0 : length->second;
        // An unresolved or zero length ends here, since count - 1 below would wrap around.
        if (count == 0)
            return 0;
        // The member is handed on because an array of matrices still takes its matrix stride and
        // majority from the enclosing struct member.
        const uint32_t element = packedSize(t, in->operand(1), member, depth + 1);
        auto d = t.decorations.find(id);
        const uint32_t stride = d != t.decorations.end() && d->second.arrayStride ? d->second.arrayStride : element;
        // A float[3] with stride 16 covers 16 * 2 + 4 = 36 bytes, not 48, so a following scalar
        // can share the last register.
        return stride * (count - 1) + element;
    }
    case spv::OpTypeStruct: {
        uint32_t end = 0;
        auto members = t.members.find(id);
        // Operand 0 is the struct's own id, so member types start at operand 1 and member index is
        // m - 1.
        for (uint32_t m = 1; m < in->operandCount(); ++m) {
            const Member* info = nullptr;
            if (members != t.members.end()) {
                auto it = members->second.find(m - 1);
                if (it != members->second.end())
                    info = &it->second;
            }
            // Takes the furthest end over the members instead of summing sizes, which accounts for
            // gaps and does not depend on members being declared in offset order.
            end = std::max(end, (info ? info->offset : 0) + packedSize(t, in->operand(m), info, depth + 1));
        }
        return end;
    }
    default:
        return 0;
    }
}

// Maps a type to its parameter type by the scalar it is built from; signed and unsigned integers
// both become PARAM_INT.
ShaderParamType paramTypeOf(const Tables& t, uint32_t id)
{
    if (scalarWidth(t, id) != 32)
        return PARAM_NONE; // 16- and 64-bit values and structures are not reflected
    switch (reflectNumericOf(t, id)) {
    case ShaderNumeric::Float: return PARAM_FLOAT;
    case ShaderNumeric::Uint:
    case ShaderNumeric::Sint: return PARAM_INT;
    case ShaderNumeric::Bool: return PARAM_BOOL;
    default: return PARAM_NONE;
    }
}

// A block is raw when its sole member is a runtime array of unsigned 32-bit integers. The operand
// count of 2 is the struct's id plus that one member.
bool isRawBufferBlock(const Tables& t, const Instruction& block)
{
    if (block.operandCount() != 2)
        return false;
    const Instruction* array = type(t, block.operand(1));
    if (!array || array->opcode != spv::OpTypeRuntimeArray)
        return false;
    const Instruction* element = type(t, array->operand(1));
    return element && element->opcode == spv::OpTypeInt && element->operand(1) == 32 && element->operand(2) == 0;
}

// Fills the kind fields of a binding from the element type of its variable.
bool describeResource(const Tables& t, uint32_t storageClass, uint32_t elementId, ShaderBinding& b)
{
    const Instruction* element = type(t, elementId);
    if (!element)
        return false;
    switch (element->opcode) {
    case spv::OpTypeStruct: {
        auto d = t.decorations.find(elementId);
        const bool block = d != t.decorations.end() && d->second.block;
        const bool bufferBlock = d != t.decorations.end() && d->second.bufferBlock;
        // Uniform storage holds both constant buffers and the older form of storage buffers; the
        // Block or BufferBlock decoration on the struct tells them apart, so storage class alone
        // cannot decide.
        if (storageClass == spv::StorageClassUniform && block) {
            b.descriptor = ShaderDescriptor::ConstantBuffer;
            b.inputKind = INPUT_CONSTANT_BUFFER;
            return true;
        }
        if (bufferBlock || storageClass == spv::StorageClassStorageBuffer) {
            b.descriptor = ShaderDescriptor::StorageBuffer;
            // The buffer is read-only when every member carries NonWritable; a single member
            // without it makes the whole binding writable.
            bool readOnly = true;
            auto members = t.members.find(elementId);
            for (uint32_t m = 0; m + 1 < element->operandCount(); ++m) {
                const bool nonWritable = members != t.members.end() && members->second.count(m) &&
                                         members->second.at(m).nonWritable;
                readOnly = readOnly && nonWritable;
            }
            b.writable = !readOnly;
            const bool raw = isRawBufferBlock(t, *element);
            b.inputKind = raw ? (b.writable ? INPUT_LOADSTORE_RAW : INPUT_RAW)
                              : (b.writable ? INPUT_LOADSTORE_STRUCTURED : INPUT_STRUCTURED);
            return true;
        }
        return false;
    }
    case spv::OpTypeImage: {
        const uint32_t dim = element->operand(2);
        // The Sampled operand of OpTypeImage is 2 for images read and written without a sampler,
        // which makes this a storage image or storage texel buffer.
        const bool storage = element->operand(6) == 2;
        b.numeric = reflectNumericOf(t, element->operand(1));
        b.arrayed = element->operand(4) != 0;
        b.multisampled = element->operand(5) != 0;
        b.writable = storage;
        switch (dim) {
        case spv::Dim1D: b.dim = ShaderImageDim::Dim1D; break;
        case spv::Dim2D: b.dim = ShaderImageDim::Dim2D; break;
        case spv::Dim3D: b.dim = ShaderImageDim::Dim3D; break;
        case spv::DimCube: b.dim = ShaderImageDim::Cube; break;
        case spv::DimBuffer: b.dim = ShaderImageDim::Buffer; break;
        // Other dimensions, such as subpass data, are refused, and reflect then leaves the
        // variable out of the bindings.
        default: return false;
        }
        if (dim == spv::DimBuffer)
            b.descriptor = storage ? ShaderDescriptor::StorageTexelBuffer : ShaderDescriptor::TexelBuffer;
        else
            b.descriptor = storage ? ShaderDescriptor::StorageImage : ShaderDescriptor::SampledImage;
        b.inputKind = storage ? INPUT_LOADSTORE_TYPED : INPUT_TEXTURE;
        return true;
    }
    case spv::OpTypeSampler:
        b.descriptor = ShaderDescriptor::Sampler;
        b.inputKind = INPUT_SAMPLER;
        return true;
    case spv::OpTypeAccelerationStructureKHR:
        b.descriptor = ShaderDescriptor::AccelerationStructure;
        b.inputKind = INPUT_ACCELERATION_STRUCTURE;
        return true;
    default:
        return false;
    }
}

// Lists the members of the chosen constant block in declaration order, with offset, size and type,
// and sets the buffer size. An id that is not a known type leaves the output untouched.
void reflectConstants(const Tables& t, uint32_t blockId, ShaderReflection& out)
{
    const Instruction* block = type(t, blockId);
    if (!block)
        return;
    auto members = t.members.find(blockId);
    for (uint32_t m = 0; m + 1 < block->operandCount(); ++m) {
        const Member* info = nullptr;
        if (members != t.members.end()) {
            auto it = members->second.find(m);
            if (it != members->second.end())
                info = &it->second;
        }
        const uint32_t memberType = block->operand(m + 1);
        ShaderConstant c;
        c.name = info ? info->name : std::string();
        c.offset = info ? info->offset : 0;
        c.size = packedSize(t, memberType, info);
        const Instruction* in = type(t, memberType);
        c.type = in && in->opcode == spv::OpTypeStruct ? PARAM_NONE : paramTypeOf(t, memberType);
        // Only the outermost dimension is reported. A float[3] at stride 16 gets arraySize 3,
        // arrayStride 16 and size 36.
        if (in && in->opcode == spv::OpTypeArray) {
            auto length = t.constants.find(in->operand(2));
            c.arraySize = length == t.constants.end() ? 0 : length->second;
            auto d = t.decorations.find(memberType);
            c.arrayStride = d == t.decorations.end() ? 0 : d->second.arrayStride;
            const Instruction* element = type(t, in->operand(1));
            if (element && element->opcode == spv::OpTypeStruct)
                c.type = PARAM_NONE;
        }
        out.constants.push_back(std::move(c));
    }
    const uint32_t end = packedSize(t, blockId, nullptr);
    // Rounds up to a whole 16-byte register: 36 becomes 48, 48 stays 48 and 0 stays 0.
    out.constantBufferSize = (end + 15) & ~15u;
}

} // namespace

// Resets the output before parsing, so results of an earlier call do not survive a failure.
// Returns false with a reason when parsing fails or the module does not have exactly one entry
// point; resources it cannot classify are skipped without an error.
bool reflect(const uint32_t* words, size_t count, ShaderType stage, ShaderReflection& out, std::string& error)
{
    out = ShaderReflection();
    out.stage = stage;
    Module module;
    if (!module.parse(words, count, error))
        return false;

    Tables t;
    uint32_t entryPoint = 0;
    bool haveEntry = false;
    struct Var {
        uint32_t id, pointerType, storageClass;
    };
    std::vector<Var> variables;
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> pointers; // id -> (storage, pointee)

    // One pass suffices because facts are merely recorded by id here and resolved after the loop,
    // when types, names and decorations are all known.
    for (const Instruction& in : module.instructions) {
        switch (in.opcode) {
        case spv::OpEntryPoint:
            if (haveEntry) {
                error = "more than one entry point";
                return false;
            }
            haveEntry = true;
            entryPoint = in.operand(1);
            break;
        case spv::OpExecutionMode:
            // Comparing with entryPoint works during the pass because SPIR-V places OpEntryPoint
            // before the execution modes.
            if (in.operand(0) == entryPoint && in.operand(1) == spv::ExecutionModeLocalSize && in.operandCount() >= 5) {
                out.threadGroupSize[0] = in.operand(2);
                out.threadGroupSize[1] = in.operand(3);
                out.threadGroupSize[2] = in.operand(4);
            }
            break;
        case spv::OpName:
            t.names[in.operand(0)] = in.string(1);
            break;
        case spv::OpMemberName:
            t.members[in.operand(0)][in.operand(1)].name = in.string(2);
            break;
        case spv::OpDecorate: {
            Decorations& d = t.decorations[in.operand(0)];
            const uint32_t value = in.operand(2);
            switch (in.operand(1)) {
            // The literal is the fourth word of the instruction, after the opcode word, the target
            // and the decoration, hence offset + 3.
            case spv::DecorationDescriptorSet: d.hasSet = true; d.set = value; d.setWord = in.offset + 3; break;
            case spv::DecorationBinding: d.hasBinding = true; d.binding = value; d.bindingWord = in.offset + 3; break;
            case spv::DecorationLocation: d.hasLocation = true; d.location = value; break;
            case spv::DecorationBuiltIn: d.builtIn = true; break;
            case spv::DecorationBlock: d.block = true; break;
            case spv::DecorationBufferBlock: d.bufferBlock = true; break;
            case spv::DecorationArrayStride: d.arrayStride = value; break;
            default: break;
            }
            break;
        }
        case spv::OpMemberDecorate: {
            Member& m = t.members[in.operand(0)][in.operand(1)];
            switch (in.operand(2)) {
            case spv::DecorationOffset: m.offset = in.operand(3); break;
            case spv::DecorationMatrixStride: m.matrixStride = in.operand(3); break;
            case spv::DecorationRowMajor: m.rowMajor = true; break;
            case spv::DecorationColMajor: m.rowMajor = false; break;
            case spv::DecorationNonWritable: m.nonWritable = true; break;
            default: break;
            }
            break;
        }
        case spv::OpConstant:
            // Three operands mean type, id and one literal word. Wider constants take more words
            // and are not recorded, so an array length given by one counts as unresolved.
            if (in.operandCount() == 3)
                t.constants[in.operand(1)] = in.operand(2);
            break;
        case spv::OpTypePointer:
            pointers[in.operand(0)] = {in.operand(1), in.operand(2)};
            t.types[in.operand(0)] = &in;
            break;
        case spv::OpVariable:
            variables.push_back({in.operand(1), in.operand(0), in.operand(2)});
            break;
        default:
            if (in.opcode >= spv::OpTypeVoid && in.opcode <= spv::OpTypeForwardPointer && in.operandCount() >= 1)
                t.types[in.operand(0)] = &in;
            else if (in.opcode == spv::OpTypeAccelerationStructureKHR)
                t.types[in.operand(0)] = &in;
            break;
        }
    }
    if (!haveEntry) {
        error = "no entry point";
        return false;
    }

    int32_t globals = -1, firstBlock = -1;
    uint32_t globalsType = 0, firstBlockType = 0;
    for (const Var& v : variables) {
        auto pointer = pointers.find(v.pointerType);
        if (pointer == pointers.end())
            continue;
        const uint32_t pointee = pointer->second.second;
        // Indexing creates an empty entry for an undecorated variable; its has flags are false, so
        // the checks below skip it.
        const Decorations& d = t.decorations[v.id];

        if (v.storageClass == spv::StorageClassInput || v.storageClass == spv::StorageClassOutput) {
            // Built-ins such as position occupy no user location and are left out.
            if (!d.hasLocation || d.builtIn)
                continue;
            if (stage == SHADER_VERTEX && v.storageClass == spv::StorageClassInput) {
                ShaderVertexInput input;
                input.location = d.location;
                input.numeric = reflectNumericOf(t, pointee);
                const Instruction* in = type(t, pointee);
                input.components = in && in->opcode == spv::OpTypeVector ? in->operand(2) : 1;
                auto name = t.names.find(v.id);
                if (name != t.names.end())
                    input.name = name->second;
                out.vertexInputs.push_back(std::move(input));
            } else if (stage == SHADER_PIXEL && v.storageClass == spv::StorageClassOutput) {
                // Highest location plus one, so a shader writing only target 2 reports 3.
                out.renderTargetCount = std::max(out.renderTargetCount, d.location + 1);
            }
            continue;
        }
        if (v.storageClass != spv::StorageClassUniformConstant && v.storageClass != spv::StorageClassUniform &&
            v.storageClass != spv::StorageClassStorageBuffer)
            continue;
        if (!d.hasBinding)
            continue;

        ShaderBinding b;
        auto name = t.names.find(v.id);
        if (name != t.names.end())
            b.name = name->second;
        uint32_t element = pointee;
        const Instruction* in = type(t, pointee);
        if (in && in->opcode == spv::OpTypeArray) {
            auto length = t.constants.find(in->operand(2));
            // A fixed array reports its length, or 1 if that is unresolved; a runtime array
            // reports 0. Either way the element type is what gets classified.
            b.arraySize = length == t.constants.end() ? 1 : length->second;
            element = in->operand(1);
        } else if (in && in->opcode == spv::OpTypeRuntimeArray) {
            b.arraySize = 0;
            element = in->operand(1);
        }
        // An unnamed variable takes the name of its element type, which must happen before the
        // "$Global" comparison below.
        if (b.name.empty()) {
            auto typeName = t.names.find(element);
            if (typeName != t.names.end())
                b.name = typeName->second;
        }
        if (!describeResource(t, v.storageClass, element, b))
            continue;
        b.set = d.set;
        b.binding = d.binding;
        b.setWord = d.setWord;
        b.bindingWord = d.bindingWord;
        // The binding number packs register class and register index: 2 * kBindingClassStride + 3
        // splits into quotient 2 and register 3. The quotient is capped at REGISTER_B.
        b.registerClass = static_cast<uint8_t>(std::min<uint32_t>(d.binding / kBindingClassStride, REGISTER_B));
        b.reg = static_cast<uint16_t>(d.binding % kBindingClassStride);

        if (b.descriptor == ShaderDescriptor::ConstantBuffer && b.arraySize == 1) {
            // The position is taken before the push, so it is the index this binding will have.
            // The list must keep its order afterwards, as constantBufferIndex refers to it.
            const int32_t position = static_cast<int32_t>(out.bindings.size());
            if (b.name == "$Global") {
                globals = position;
                globalsType = element;
            } else if (firstBlock < 0) {
                firstBlock = position;
                firstBlockType = element;
            }
        }
        out.bindings.push_back(std::move(b));
    }
    // The source's global variables are the stage's constants; without any, its first
    // constant buffer is.
    if (globals >= 0) {
        out.constantBufferIndex = globals;
        reflectConstants(t, globalsType, out);
    } else if (firstBlock >= 0) {
        out.constantBufferIndex = firstBlock;
        reflectConstants(t, firstBlockType, out);
    }
    // Variables arrive in module order; sorting gives callers the inputs by ascending location.
    std::sort(out.vertexInputs.begin(), out.vertexInputs.end(),
              [](const ShaderVertexInput& a, const ShaderVertexInput& b) { return a.location < b.location; });
    return true;
}

} // namespace rux::spirv
