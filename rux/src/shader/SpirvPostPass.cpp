/*
 * Edits a compiled SPIR-V module in place to fit Vulkan: input and output semantics become
 * location numbers, coverage becomes a built-in, and resource arrays get the decorations and
 * capabilities that run-time indexing needs. postProcess() runs the steps in a fixed order,
 * because the first ones read semantic strings that a later one removes. The steps look things up
 * in a Facts index made by gather(), which stores positions in the instruction list. Inserting or
 * erasing an instruction shifts those positions, so a step that does so gathers again before it
 * hands the facts to the next step.
 */
#include "rux/src/shader/SpirvPostPass.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#define SPV_ENABLE_UTILITY_CODE
#include <glslang/SPIRV/spirv.hpp>

#include "rux/src/shader/SpirvModule.h"

namespace rux::spirv {

namespace {

// Keeps patch constants clear of ATTRIBn and VARYINGn with n below 16, as they all draw on the
// same location numbers: PATCHCONST3 gets location 19.
constexpr uint32_t kPatchConstantLocationBase = 16;

// An OpVariable as gather() saw it. pointerType is the id of a pointer type, so the type of the
// value itself has to be looked up through Facts::pointers.
struct Variable {
    uint32_t pointerType = 0;
    uint32_t storageClass = 0;
    size_t index = 0; // of its OpVariable
};

struct Pointer {
    uint32_t storageClass = 0;
    uint32_t pointee = 0;
};

// What the pass needs to know about the module; rebuilt after each structural edit.
struct Facts {
    // Stays ~0u until an OpEntryPoint is seen; postProcess() rejects a module without one.
    uint32_t executionModel = ~0u;
    // The positions hold until an instruction is inserted or erased ahead of them.
    std::unordered_map<uint32_t, size_t> definitions; // result id -> instruction index
    std::unordered_map<uint32_t, Variable> variables;
    std::unordered_map<uint32_t, Pointer> pointers;
    // Resolves array lengths and index ids to numbers. Specialization constants are not entered,
    // as their value can still change when the pipeline is created.
    std::unordered_map<uint32_t, uint32_t> constants; // 32-bit integer constants
    std::unordered_map<uint32_t, std::vector<size_t>> decorations; // target -> OpDecorate*
    std::unordered_set<uint32_t> capabilities;
    std::set<std::string> extensions;
};

// Tells whether the opcode defines an id and in which word it stands. Word 0 is the length and
// opcode, so the result is word 2 when a type id comes first, as in OpLoad, and word 1 otherwise,
// as in OpTypeInt. typeWord is 0 for instructions without a type.
bool hasResult(uint32_t opcode, uint32_t& resultWord, uint32_t& typeWord)
{
    bool hasResultId = false, hasType = false;
    spv::HasResultAndType(static_cast<spv::Op>(opcode), &hasResultId, &hasType);
    resultWord = hasType ? 2 : 1;
    typeWord = 1;
    if (!hasType)
        typeWord = 0;
    return hasResultId;
}

// Indexes the module in one walk. The operand numbers follow the SPIR-V layout: OpConstant and
// OpVariable have their type at operand 0 and their result id at operand 1, while a type
// declaration has its result id at operand 0.
Facts gather(const Module& module)
{
    Facts facts;
    for (size_t i = 0; i < module.instructions.size(); ++i) {
        const Instruction& in = module.instructions[i];
        uint32_t resultWord = 0, typeWord = 0;
        if (hasResult(in.opcode, resultWord, typeWord) && resultWord < in.words.size())
            facts.definitions[in.words[resultWord]] = i;
        switch (in.opcode) {
        case spv::OpEntryPoint:
            // With several entry points, the first one decides the execution model.
            if (facts.executionModel == ~0u)
                facts.executionModel = in.operand(0);
            break;
        case spv::OpCapability:
            facts.capabilities.insert(in.operand(0));
            break;
        case spv::OpExtension:
            facts.extensions.insert(in.string(0));
            break;
        case spv::OpTypePointer:
            facts.pointers[in.operand(0)] = Pointer{in.operand(1), in.operand(2)};
            break;
        case spv::OpConstant:
            // Four words are the opcode, type, id and a single value word; a 64-bit constant has
            // five and is left out.
            if (in.words.size() == 4)
                facts.constants[in.operand(1)] = in.operand(2);
            break;
        case spv::OpVariable:
            facts.variables[in.operand(1)] = Variable{in.operand(0), in.operand(2), i};
            break;
        case spv::OpDecorate:
        case spv::OpDecorateString:
        case spv::OpDecorateId:
            facts.decorations[in.operand(0)].push_back(i);
            break;
        default:
            break;
        }
    }
    return facts;
}

// Null when no instruction defines the id. The pointer leads into the instruction vector, so it
// must not be kept across an insertion or removal.
const Instruction* definition(const Module& module, const Facts& facts, uint32_t id)
{
    auto it = facts.definitions.find(id);
    return it == facts.definitions.end() ? nullptr : &module.instructions[it->second];
}

// Considers plain OpDecorate entries and stops at the first match. `value` receives the operand
// after the decoration, or 0 if there is none; it is left untouched when the result is false.
bool hasDecoration(const Module& module, const Facts& facts, uint32_t id, uint32_t decoration,
                   uint32_t* value = nullptr)
{
    auto it = facts.decorations.find(id);
    if (it == facts.decorations.end())
        return false;
    for (size_t index : it->second) {
        const Instruction& in = module.instructions[index];
        if (in.opcode == spv::OpDecorate && in.operand(1) == decoration) {
            if (value)
                *value = in.operand(2);
            return true;
        }
    }
    return false;
}

// The decorations block ends where the types begin; new decorations go there.
size_t decorationInsertPoint(const Module& module)
{
    // SPIR-V fixes the order of a module's sections, so a decoration placed among the types would
    // make it invalid. The whole list is scanned to find the last one.
    size_t last = 0;
    bool found = false;
    for (size_t i = 0; i < module.instructions.size(); ++i) {
        const uint32_t op = module.instructions[i].opcode;
        if (op == spv::OpDecorate || op == spv::OpMemberDecorate || op == spv::OpDecorateString ||
            op == spv::OpMemberDecorateString || op == spv::OpDecorateId || op == spv::OpDecorationGroup ||
            op == spv::OpGroupDecorate || op == spv::OpGroupMemberDecorate) {
            last = i;
            found = true;
        }
    }
    if (found)
        return last + 1;
    // No decorations at all: after the debug names and before the first type.
    for (size_t i = 0; i < module.instructions.size(); ++i) {
        const uint32_t op = module.instructions[i].opcode;
        if ((op >= spv::OpTypeVoid && op <= spv::OpTypeForwardPointer) || op == spv::OpVariable ||
            op == spv::OpConstant || op == spv::OpFunction)
            return i;
    }
    return module.instructions.size();
}

// Does not update any facts: the definitions and variables behind the insertion point move by one,
// so the caller must gather again before looking them up. A null `value` gives a decoration
// without an operand, such as Flat.
void addDecoration(Module& module, uint32_t target, uint32_t decoration, const uint32_t* value = nullptr)
{
    Instruction in = value ? makeInstruction(spv::OpDecorate, {target, decoration, *value})
                           : makeInstruction(spv::OpDecorate, {target, decoration});
    module.instructions.insert(module.instructions.begin() + decorationInsertPoint(module), std::move(in));
}

// Does nothing when the capability is already declared. Otherwise it joins the leading run of
// OpCapability, which SPIR-V wants ahead of everything else. The set in the facts is updated so
// that repeated calls add it once, but the stored positions are not, so callers gather afterwards.
void addCapability(Module& module, Facts& facts, uint32_t capability)
{
    if (facts.capabilities.count(capability))
        return;
    size_t at = 0;
    while (at < module.instructions.size() && module.instructions[at].opcode == spv::OpCapability)
        ++at;
    module.instructions.insert(module.instructions.begin() + at, makeInstruction(spv::OpCapability, {capability}));
    facts.capabilities.insert(capability);
}

// Extensions follow the capabilities in a module, hence the position right behind the leading
// OpCapability run. As in addCapability(), the set of names stays current while the stored
// positions go stale.
void addExtension(Module& module, Facts& facts, const char* name)
{
    if (facts.extensions.count(name))
        return;
    size_t at = 0;
    while (at < module.instructions.size() && module.instructions[at].opcode == spv::OpCapability)
        ++at;
    Instruction in = makeInstruction(spv::OpExtension, {});
    appendString(in, name);
    module.instructions.insert(module.instructions.begin() + at, std::move(in));
    facts.extensions.insert(name);
}

// Parses "<prefix><digits>" (case-insensitive); -1 when the text has another form.
int semanticIndex(const std::string& semantic, const char* prefix)
{
    const size_t length = strlen(prefix);
    // One or two digits are accepted: ATTRIB7 gives 7 and ATTRIB12 gives 12, while ATTRIB and
    // ATTRIB123 give -1. The value therefore stays below 100 and cannot overflow.
    if (semantic.size() <= length || semantic.size() > length + 2)
        return -1;
    // The prefix must be passed in upper case, since the conversion is applied to the semantic
    // alone.
    for (size_t i = 0; i < length; ++i)
        if (toupper(static_cast<unsigned char>(semantic[i])) != prefix[i])
            return -1;
    int value = 0;
    for (size_t i = length; i < semantic.size(); ++i) {
        if (!isdigit(static_cast<unsigned char>(semantic[i])))
            return -1;
        value = value * 10 + (semantic[i] - '0');
    }
    return value;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Locations a value of the type occupies (scalars and vectors one, 64-bit 3- and
// 4-vectors two, matrices one per column, arrays their element count times).
uint32_t locationSize(const Module& module, const Facts& facts, uint32_t type, int depth = 0)
{
    const Instruction* in = definition(module, facts, type);
    // An id without a definition, or nesting deeper than 16, counts as one location; the depth
    // limit also ends the recursion on malformed types.
    if (!in || depth > 16)
        return 1;
    switch (in->opcode) {
    case spv::OpTypeVector: {
        const Instruction* component = definition(module, facts, in->operand(1));
        // Operand 1 of an integer or float type is its bit width. A location holds 16 bytes, so a
        // vector of three doubles (24 bytes) needs two, while a vector of two fits in one.
        const bool wide = component && component->operand(1) == 64;
        return wide && in->operand(2) > 2 ? 2 : 1;
    }
    case spv::OpTypeMatrix:
        return in->operand(2) * locationSize(module, facts, in->operand(1), depth + 1);
    case spv::OpTypeArray: {
        auto length = facts.constants.find(in->operand(2));
        // A length that is not a known constant counts as one element. For an array of three 4x4
        // float matrices the result is 3 * 4 = 12.
        const uint32_t count = length == facts.constants.end() ? 1 : length->second;
        return count * locationSize(module, facts, in->operand(1), depth + 1);
    }
    case spv::OpTypeStruct: {
        uint32_t total = 0;
        // Operand 0 is the struct's own id; its members start at operand 1.
        for (uint32_t m = 1; m < in->operandCount(); ++m)
            total += locationSize(module, facts, in->operand(m), depth + 1);
        return total;
    }
    default:
        return 1;
    }
}

// Whether a value of the type must not be interpolated: integers and doubles.
bool needsFlat(const Module& module, const Facts& facts, uint32_t type, int depth = 0)
{
    const Instruction* in = definition(module, facts, type);
    if (!in || depth > 16)
        return false;
    switch (in->opcode) {
    case spv::OpTypeInt:
        return true;
    case spv::OpTypeFloat:
        return in->operand(1) == 64;
    case spv::OpTypeVector:
    case spv::OpTypeArray:
    case spv::OpTypeRuntimeArray:
        // Operand 1 is the element type, so an array of integer vectors is unwrapped in two calls
        // before the integer decides.
        return needsFlat(module, facts, in->operand(1), depth + 1);
    default:
        return false;
    }
}

// Per-vertex inputs and outputs of these stages are arrays over the vertices; the outer
// array takes no locations.
bool isPerVertexArray(uint32_t model, uint32_t storageClass, bool patch)
{
    // A patch variable exists once per patch, so if it is an array, its elements do take
    // locations.
    if (patch)
        return false;
    switch (model) {
    // These two stages read arrays over the vertices but write a single vertex at a time;
    // tessellation control has such arrays on both sides.
    case spv::ExecutionModelGeometry:
    case spv::ExecutionModelTessellationEvaluation:
        return storageClass == spv::StorageClassInput;
    case spv::ExecutionModelTessellationControl:
        return true;
    default:
        return false;
    }
}

// ---- Steps ----

bool assignLocations(Module& module, Facts& facts, ShaderType stage, std::vector<uint32_t>& sampleMasks,
                     std::string& error)
{
    // Assignments are collected first and applied afterwards, because inserting a decoration would
    // invalidate the loop that walks the instruction list.
    struct Assignment {
        uint32_t variable;
        uint32_t location;
    };
    std::vector<Assignment> assignments;
    for (const Instruction& in : module.instructions) {
        if (in.opcode != spv::OpDecorateString || in.operand(1) != spv::DecorationUserSemantic)
            continue;
        const uint32_t target = in.operand(0);
        auto variable = facts.variables.find(target);
        if (variable == facts.variables.end())
            continue;
        const uint32_t storage = variable->second.storageClass;
        if (storage != spv::StorageClassInput && storage != spv::StorageClassOutput)
            continue;
        const std::string semantic = upper(in.string(2));
        if (semantic == "SV_BARYCENTRICS") {
            error = "SV_Barycentrics is not supported: the device has no barycentric coordinates";
            return false;
        }
        // Gets no location here: convertSampleMask() turns these variables into a built-in
        // afterwards. On an output, or in another stage, the semantic has no effect.
        if (semantic == "RUX_SAMPLEMASK") {
            if (stage == SHADER_PIXEL && storage == spv::StorageClassInput)
                sampleMasks.push_back(target);
            continue;
        }
        int n = semanticIndex(semantic, "ATTRIB");
        if (n < 0)
            n = semanticIndex(semantic, "VARYING");
        if (n < 0) {
            n = semanticIndex(semantic, "PATCHCONST");
            if (n >= 0)
                n += kPatchConstantLocationBase;
        }
        // A variable with an unrecognized semantic keeps the location it came with, if any, and a
        // built-in must not have one at all.
        if (n < 0 || hasDecoration(module, facts, target, spv::DecorationBuiltIn))
            continue;
        assignments.push_back({target, static_cast<uint32_t>(n)});
    }

    // An existing Location is overwritten, as a second one on the same variable would be invalid;
    // word 3 of the OpDecorate is its value. A newly added decoration shifts the list, so the
    // facts are rebuilt before the next variable looks up its positions.
    for (const Assignment& a : assignments) {
        bool replaced = false;
        for (size_t index : facts.decorations[a.variable]) {
            Instruction& in = module.instructions[index];
            if (in.opcode == spv::OpDecorate && in.operand(1) == spv::DecorationLocation) {
                in.words[3] = a.location;
                replaced = true;
            }
        }
        if (!replaced) {
            addDecoration(module, a.variable, spv::DecorationLocation, &a.location);
            facts = gather(module);
        }
    }

    // Two interface variables of one direction must not share a location, whether the
    // semantic or the front end's declaration order placed them.
    struct Range {
        uint32_t first, count, variable;
    };
    std::map<std::pair<uint32_t, bool>, std::vector<Range>> used; // (storage, patch)
    for (const auto& [id, variable] : facts.variables) {
        if (variable.storageClass != spv::StorageClassInput && variable.storageClass != spv::StorageClassOutput)
            continue;
        // Mask variables may still carry a location at this point, but convertSampleMask() removes
        // it, so they cannot clash with anything.
        if (std::find(sampleMasks.begin(), sampleMasks.end(), id) != sampleMasks.end())
            continue;
        uint32_t location = 0;
        if (!hasDecoration(module, facts, id, spv::DecorationLocation, &location))
            continue;
        const bool patch = hasDecoration(module, facts, id, spv::DecorationPatch);
        uint32_t type = facts.pointers[variable.pointerType].pointee;
        // Takes off the vertex dimension: a geometry input of three four-component float vectors,
        // one per vertex, uses one location and not three.
        if (isPerVertexArray(facts.executionModel, variable.storageClass, patch)) {
            const Instruction* array = definition(module, facts, type);
            if (array && (array->opcode == spv::OpTypeArray || array->opcode == spv::OpTypeRuntimeArray))
                type = array->operand(1);
        }
        used[{variable.storageClass, false}].push_back({location, locationSize(module, facts, type), id});
    }
    for (auto& [key, ranges] : used) {
        // Once the ranges are sorted by first location, comparing neighbours is enough. A 4x4
        // float matrix at location 2 covers 2 to 5, so another input at 4 fails because 4 < 2 + 4,
        // while one at 6 passes.
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
        for (size_t i = 1; i < ranges.size(); ++i) {
            if (ranges[i].first < ranges[i - 1].first + ranges[i - 1].count) {
                error = (key.first == spv::StorageClassInput ? "inputs" : "outputs");
                error += " overlap at location " + std::to_string(ranges[i].first) +
                         ": give every input and output its own ATTRIBn or VARYINGn number";
                return false;
            }
        }
    }
    return true;
}

// Looks for a constant of the wanted type ahead of the insertion point, since an id has to be
// declared before its use. The type is compared as well because the same bits may belong to a
// signed, unsigned or float constant. A new constant goes in at insertAt, which then advances and
// so still refers to the same instruction as before.
uint32_t findOrAddConstant(Module& module, Facts& facts, uint32_t type, uint32_t value, size_t& insertAt)
{
    for (const auto& [id, v] : facts.constants) {
        if (v != value)
            continue;
        const Instruction* in = definition(module, facts, id);
        if (in && in->opcode == spv::OpConstant && in->operand(0) == type && facts.definitions[id] < insertAt)
            return id;
    }
    const uint32_t id = module.newId();
    module.instructions.insert(module.instructions.begin() + insertAt, makeInstruction(spv::OpConstant, {type, id, value}));
    ++insertAt;
    return id;
}

// IN_COVERAGE arrives as a plain uint input; Vulkan delivers coverage only through the
// SampleMask built-in, an array of one uint.
bool convertSampleMask(Module& module, Facts& facts, uint32_t var, std::string& error)
{
    Variable variable = facts.variables[var];
    const uint32_t elementType = facts.pointers[variable.pointerType].pointee;
    const Instruction* element = definition(module, facts, elementType);
    // Signed and unsigned are both accepted. The array built below keeps the declared element
    // type, so the loads keep their result type.
    if (!element || element->opcode != spv::OpTypeInt || element->operand(1) != 32) {
        error = "IN_COVERAGE must be a 32-bit integer";
        return false;
    }

    // Every use must be a load; anything else would need more rewriting than it is worth.
    const size_t functions = module.endOfGlobals();
    for (size_t i = functions; i < module.instructions.size(); ++i) {
        const Instruction& in = module.instructions[i];
        switch (in.opcode) {
        case spv::OpLoad:
            break;
        case spv::OpStore:
        case spv::OpCopyMemory:
            if (in.operand(0) == var || in.operand(1) == var)
                goto unsupported;
            break;
        case spv::OpAccessChain:
        case spv::OpInBoundsAccessChain:
        case spv::OpPtrAccessChain:
        case spv::OpCopyObject:
            // Operands 0 and 1 are the result type and id; operand 2 is the base pointer or the
            // copied object.
            if (in.operand(2) == var)
                goto unsupported;
            break;
        case spv::OpFunctionCall:
            // Arguments start at operand 3, behind the result type, result id and function id.
            for (uint32_t o = 3; o < in.operandCount(); ++o)
                if (in.operand(o) == var)
                    goto unsupported;
            break;
        default:
            break;
        }
        // Keeps the normal path from running into the label below.
        continue;
    unsupported:
        error = "IN_COVERAGE may only be read";
        return false;
    }

    // New types and constants go directly before the OpVariable, because its type must be declared
    // ahead of it. `at` follows the variable through the insertions: if it stood at 40 and nothing
    // can be reused, the integer type, two constants, the array type and two pointer types move it
    // to 46.
    size_t at = variable.index;
    const uint32_t uintType = [&] {
        for (size_t i = 0; i < at; ++i) {
            const Instruction& in = module.instructions[i];
            if (in.opcode == spv::OpTypeInt && in.operand(1) == 32 && in.operand(2) == 0)
                return in.operand(0);
        }
        // No valid SPIR-V id is 0, so this means that no unsigned 32-bit type is declared ahead of
        // the variable.
        return 0u;
    }();
    uint32_t lengthType = uintType;
    if (!lengthType) {
        lengthType = module.newId();
        module.instructions.insert(module.instructions.begin() + at, makeInstruction(spv::OpTypeInt, {lengthType, 32, 0}));
        ++at;
    }
    // The length of the array and the index of its one element.
    const uint32_t one = findOrAddConstant(module, facts, lengthType, 1, at);
    const uint32_t zero = findOrAddConstant(module, facts, lengthType, 0, at);
    const uint32_t arrayType = module.newId();
    const uint32_t arrayPointer = module.newId();
    const uint32_t elementPointer = module.newId();
    module.instructions.insert(module.instructions.begin() + at,
                               {makeInstruction(spv::OpTypeArray, {arrayType, elementType, one}),
                                makeInstruction(spv::OpTypePointer, {arrayPointer, spv::StorageClassInput, arrayType}),
                                makeInstruction(spv::OpTypePointer, {elementPointer, spv::StorageClassInput, elementType})});
    at += 3;
    module.instructions[at].words[1] = arrayPointer; // the OpVariable, now after its type

    for (size_t i = module.endOfGlobals(); i < module.instructions.size(); ++i) {
        Instruction& in = module.instructions[i];
        if (in.opcode != spv::OpLoad || in.operand(2) != var)
            continue;
        const uint32_t chain = module.newId();
        // Done before the insertion, which invalidates `in`. The load then reads element 0 through
        // the new pointer and keeps its result id, so the code that uses the value needs no
        // change.
        in.words[3] = chain;
        module.instructions.insert(module.instructions.begin() + i,
                                   makeInstruction(spv::OpAccessChain, {elementPointer, chain, var, zero}));
        // Steps over the load, which has moved down by one.
        ++i;
    }

    // Remove its location; the semantic strings are stripped later.
    std::vector<Instruction>& list = module.instructions;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Instruction& in) {
                                  // Vulkan does not allow a location on a built-in variable.
                                  return in.opcode == spv::OpDecorate && in.operand(0) == var &&
                                         (in.operand(1) == spv::DecorationLocation ||
                                          in.operand(1) == spv::DecorationComponent);
                              }),
               list.end());
    const uint32_t builtIn = spv::BuiltInSampleMask;
    addDecoration(module, var, spv::DecorationBuiltIn, &builtIn);
    // If there is another mask variable, its conversion starts from these positions.
    facts = gather(module);
    return true;
}

// Removes the front end's semantic and type strings, the counter buffer links and the two
// extensions that define them, so that the driver need not support those. It has to run after
// assignLocations(), which reads the semantics.
void stripSemantics(Module& module, Facts& facts)
{
    std::vector<Instruction>& list = module.instructions;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Instruction& in) {
                                  if (in.opcode == spv::OpDecorateString)
                                      return in.operand(1) == spv::DecorationUserSemantic ||
                                             in.operand(1) == spv::DecorationUserTypeGOOGLE;
                                  if (in.opcode == spv::OpMemberDecorateString)
                                      return in.operand(2) == spv::DecorationUserSemantic ||
                                             in.operand(2) == spv::DecorationUserTypeGOOGLE;
                                  if (in.opcode == spv::OpDecorateId)
                                      return in.operand(1) == spv::DecorationHlslCounterBufferGOOGLE;
                                  if (in.opcode == spv::OpExtension) {
                                      const std::string name = in.string(0);
                                      return name == "SPV_GOOGLE_hlsl_functionality1" ||
                                             name == "SPV_GOOGLE_user_type";
                                  }
                                  return false;
                              }),
               list.end());
    facts = gather(module);
}

// Vulkan requires Flat on fragment inputs of integer or double type. Built-in inputs are not
// skipped: a converted sample mask, being an array of one integer, gets the decoration too.
void addFlat(Module& module, Facts& facts)
{
    std::vector<uint32_t> targets;
    for (const auto& [id, variable] : facts.variables) {
        if (variable.storageClass != spv::StorageClassInput)
            continue;
        if (hasDecoration(module, facts, id, spv::DecorationFlat))
            continue;
        if (needsFlat(module, facts, facts.pointers[variable.pointerType].pointee))
            targets.push_back(id);
    }
    // The map has no defined order; sorting by id keeps the output the same for the same module.
    std::sort(targets.begin(), targets.end());
    // Stored positions go stale with the first insertion, but this loop needs the ids alone.
    for (uint32_t id : targets)
        addDecoration(module, id, spv::DecorationFlat);
    if (!targets.empty())
        facts = gather(module);
}

// Turns resource arrays whose length equals kUnboundedArrayMarker into OpTypeRuntimeArray, which
// has no fixed size. The instruction is changed in place, so its id and the references to it stay
// valid.
void makeRuntimeArrays(Module& module, Facts& facts)
{
    bool changed = false;
    for (Instruction& in : module.instructions) {
        if (in.opcode != spv::OpTypeArray)
            continue;
        auto length = facts.constants.find(in.operand(2));
        if (length == facts.constants.end() || length->second != kUnboundedArrayMarker)
            continue;
        const Instruction* element = definition(module, facts, in.operand(1));
        if (!element)
            continue;
        // These element types can be bound as descriptors. An ordinary array, say of floats, that
        // happens to have the marker length stays as it is.
        switch (element->opcode) {
        case spv::OpTypeImage:
        case spv::OpTypeSampler:
        case spv::OpTypeSampledImage:
        case spv::OpTypeStruct:
        case spv::OpTypeAccelerationStructureKHR:
            break;
        default:
            continue;
        }
        in.opcode = spv::OpTypeRuntimeArray;
        // Drops the length operand, leaving the opcode word, the result id and the element type.
        in.words.resize(3);
        changed = true;
    }
    // The capability and extension are declared only if an array was changed, so other modules do
    // not ask the device for them.
    if (changed) {
        facts = gather(module);
        addCapability(module, facts, spv::CapabilityRuntimeDescriptorArray);
        addExtension(module, facts, "SPV_EXT_descriptor_indexing");
        facts = gather(module);
    }
}

// The capability that allows non-uniform indexing into an array of this element type.
uint32_t nonUniformCapability(const Module& module, const Facts& facts, uint32_t variableId, uint32_t element)
{
    const Instruction* in = definition(module, facts, element);
    if (!in)
        return 0;
    switch (in->opcode) {
    case spv::OpTypeSampler:
    case spv::OpTypeSampledImage:
        return spv::CapabilitySampledImageArrayNonUniformIndexing;
    case spv::OpTypeImage: {
        // Operand 2 of OpTypeImage is the dimension; operand 6 tells how the image is used, where
        // 2 means a storage image.
        const bool buffer = in->operand(2) == spv::DimBuffer;
        const bool storage = in->operand(6) == 2;
        if (buffer)
            return storage ? spv::CapabilityStorageTexelBufferArrayNonUniformIndexing
                           : spv::CapabilityUniformTexelBufferArrayNonUniformIndexing;
        return storage ? spv::CapabilityStorageImageArrayNonUniformIndexing
                       : spv::CapabilitySampledImageArrayNonUniformIndexing;
    }
    case spv::OpTypeStruct: {
        // A storage buffer has one of two forms: the StorageBuffer storage class, or the Uniform
        // class with BufferBlock on the struct. A struct with neither is treated as a uniform
        // buffer.
        auto variable = facts.variables.find(variableId);
        if (variable != facts.variables.end() && variable->second.storageClass == spv::StorageClassStorageBuffer)
            return spv::CapabilityStorageBufferArrayNonUniformIndexing;
        return hasDecoration(module, facts, element, spv::DecorationBufferBlock)
                   ? spv::CapabilityStorageBufferArrayNonUniformIndexing
                   : spv::CapabilityUniformBufferArrayNonUniformIndexing;
    }
    default:
        return 0;
    }
}

// Marks results that stem from indexing a resource array with a non-constant, as a driver may
// otherwise assume that invocations running together use the same index. For a texture array
// indexed by i, the access chain, the load from it and the sampled image built from that load are
// marked in turn.
void decorateNonUniform(Module& module, Facts& facts)
{
    // Resource arrays: their element types.
    std::unordered_map<uint32_t, uint32_t> arrays; // variable -> element type
    for (const auto& [id, variable] : facts.variables) {
        const uint32_t storage = variable.storageClass;
        if (storage != spv::StorageClassUniformConstant && storage != spv::StorageClassUniform &&
            storage != spv::StorageClassStorageBuffer)
            continue;
        const Instruction* type = definition(module, facts, facts.pointers[variable.pointerType].pointee);
        if (type && (type->opcode == spv::OpTypeArray || type->opcode == spv::OpTypeRuntimeArray))
            arrays[id] = type->operand(1);
    }
    if (arrays.empty())
        return;

    std::unordered_set<uint32_t> marked;
    std::set<uint32_t> capabilities;
    const size_t functions = module.endOfGlobals();
    // Values flow forward inside a block; a second sweep catches uses that precede
    // their definition in the instruction order (loops).
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (size_t i = functions; i < module.instructions.size(); ++i) {
            const Instruction& in = module.instructions[i];
            switch (in.opcode) {
            case spv::OpAccessChain:
            case spv::OpInBoundsAccessChain: {
                const uint32_t base = in.operand(2);
                auto array = arrays.find(base);
                // Indices start at operand 3. An index that is not a known constant counts as
                // non-uniform, even if it happens to be equal for all invocations, because its
                // origin is not examined.
                if (array != arrays.end() && in.operandCount() > 3 && !facts.constants.count(in.operand(3))) {
                    marked.insert(in.operand(1));
                    if (const uint32_t capability = nonUniformCapability(module, facts, base, array->second))
                        capabilities.insert(capability);
                } else if (marked.count(base)) {
                    // A chain that starts from a marked pointer goes on to part of the same
                    // resource, for example a member of an indexed buffer, and needs the mark as
                    // well.
                    marked.insert(in.operand(1));
                }
                break;
            }
            case spv::OpLoad:
            case spv::OpCopyObject:
            case spv::OpImage:
                if (marked.count(in.operand(2)))
                    marked.insert(in.operand(1));
                break;
            case spv::OpSampledImage:
                // A non-uniform image or a non-uniform sampler is enough to mark the combination.
                if (marked.count(in.operand(2)) || marked.count(in.operand(3)))
                    marked.insert(in.operand(1));
                break;
            default:
                break;
            }
        }
    }
    if (marked.empty())
        return;

    std::vector<uint32_t> ids(marked.begin(), marked.end());
    // Sorted for the same reason as in addFlat(): the set has no defined order.
    std::sort(ids.begin(), ids.end());
    std::vector<Instruction> decorations;
    for (uint32_t id : ids)
        decorations.push_back(makeInstruction(spv::OpDecorate, {id, spv::DecorationNonUniform}));
    const size_t at = decorationInsertPoint(module);
    module.instructions.insert(module.instructions.begin() + at, decorations.begin(), decorations.end());
    facts = gather(module);
    addCapability(module, facts, spv::CapabilityShaderNonUniform);
    for (uint32_t capability : capabilities)
        addCapability(module, facts, capability);
    addExtension(module, facts, "SPV_EXT_descriptor_indexing");
    facts = gather(module);
}

// A module that declares Geometry needs a device with geometry shaders, so the other stages lose
// the capability when none of the built-ins checked below calls for it.
void dropUnusedGeometryCapability(Module& module, Facts& facts, ShaderType stage)
{
    if (stage == SHADER_GEOMETRY || !facts.capabilities.count(spv::CapabilityGeometry))
        return;
    for (const Instruction& in : module.instructions) {
        if (in.opcode != spv::OpDecorate || in.operand(1) != spv::DecorationBuiltIn)
            continue;
        const uint32_t builtIn = in.operand(2);
        // Outside the geometry stage these built-ins can depend on the Geometry capability, so
        // finding one of them keeps it.
        if (builtIn == spv::BuiltInPrimitiveId || builtIn == spv::BuiltInLayer || builtIn == spv::BuiltInViewportIndex)
            return;
    }
    std::vector<Instruction>& list = module.instructions;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Instruction& in) {
                                  return in.opcode == spv::OpCapability && in.operand(0) == spv::CapabilityGeometry;
                              }),
               list.end());
    facts = gather(module);
}

} // namespace

// Returns false with the reason in `error`. Nothing is rolled back, so the module may already be
// partly edited by then.
bool postProcess(Module& module, ShaderType stage, std::string& error)
{
    Facts facts = gather(module);
    if (facts.executionModel == ~0u) {
        error = "the module has no entry point";
        return false;
    }
    std::vector<uint32_t> sampleMasks;
    if (!assignLocations(module, facts, stage, sampleMasks, error))
        return false;
    // Needs the list that assignLocations() filled from the semantics.
    for (uint32_t var : sampleMasks)
        if (!convertSampleMask(module, facts, var, error))
            return false;
    stripSemantics(module, facts);
    // The Flat rule concerns fragment inputs; Vulkan does not allow the decoration on vertex
    // inputs.
    if (stage == SHADER_PIXEL)
        addFlat(module, facts);
    makeRuntimeArrays(module, facts);
    decorateNonUniform(module, facts);
    dropUnusedGeometryCapability(module, facts, stage);
    return true;
}

} // namespace rux::spirv
