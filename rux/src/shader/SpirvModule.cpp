/*
 * Turns a SPIR-V word stream into an editable list of instructions and back. parse() copies the
 * header and cuts the rest at the length stored in the top half of an instruction's first word;
 * serialize() writes the list out again and computes those lengths anew. In between, callers
 * change the list directly, with makeInstruction() and appendString() building what they insert.
 */
#include "rux/src/shader/SpirvModule.h"

#include <cstring>

#include <glslang/SPIRV/spirv.hpp>

namespace rux::spirv {

std::string Instruction::string(uint32_t i, uint32_t* next) const
{
    std::string text;
    // Word 0 holds the length and opcode, so operand i is word i + 1.
    uint32_t w = i + 1;
    bool ended = false;
    for (; w < words.size() && !ended; ++w) {
        const uint32_t word = words[w];
        for (int b = 0; b < 4; ++b) {
            const char c = static_cast<char>((word >> (8 * b)) & 0xFF);
            if (c == 0) {
                ended = true;
                break;
            }
            text.push_back(c);
        }
    }
    // For "main" at operand 1 the text fills words 2 and 3, w ends at 4 and the next operand is 3.
    if (next)
        *next = w - 1;
    return text;
}

Instruction makeInstruction(uint32_t opcode, std::initializer_list<uint32_t> operands)
{
    Instruction instruction;
    instruction.opcode = opcode;
    instruction.words.reserve(operands.size() + 1);
    // Placeholder for the length and opcode word, which serialize() fills in.
    instruction.words.push_back(0);
    instruction.words.insert(instruction.words.end(), operands.begin(), operands.end());
    return instruction;
}

void appendString(Instruction& instruction, const char* text)
{
    const size_t length = strlen(text) + 1; // with the terminator
    // Rounds up to whole words: "main" has 5 bytes with its terminator and takes 2 words.
    const size_t words = (length + 3) / 4;
    const size_t at = instruction.words.size();
    instruction.words.resize(at + words, 0);
    for (size_t i = 0; i + 1 < length; ++i)
        instruction.words[at + i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * (i % 4));
}

bool Module::parse(const uint32_t* words, size_t count, std::string& error)
{
    instructions.clear();
    if (!words || count < kHeaderWords) {
        error = "shorter than a SPIR-V header";
        return false;
    }
    if (words[0] != kMagic) {
        error = "not SPIR-V (wrong magic number)";
        return false;
    }
    memcpy(header, words, sizeof(header));
    size_t at = kHeaderWords;
    while (at < count) {
        const uint32_t first = words[at];
        const uint32_t length = first >> 16;
        // A length of zero would keep the loop from ever advancing.
        if (length == 0 || length > count - at) {
            error = "instruction at word " + std::to_string(at) + " runs past the end";
            instructions.clear();
            return false;
        }
        Instruction instruction;
        instruction.opcode = first & 0xFFFF;
        instruction.words.assign(words + at, words + at + length);
        instruction.offset = static_cast<uint32_t>(at);
        instructions.push_back(std::move(instruction));
        at += length;
    }
    return true;
}

std::vector<uint32_t> Module::serialize() const
{
    size_t total = kHeaderWords;
    for (const Instruction& instruction : instructions)
        total += instruction.words.size();
    std::vector<uint32_t> out;
    out.reserve(total);
    out.insert(out.end(), header, header + kHeaderWords);
    for (const Instruction& instruction : instructions) {
        const size_t at = out.size();
        out.insert(out.end(), instruction.words.begin(), instruction.words.end());
        // The length comes from the vector, so edits may resize `words` freely.
        out[at] = (static_cast<uint32_t>(instruction.words.size()) << 16) | (instruction.opcode & 0xFFFF);
    }
    return out;
}

size_t Module::find(uint32_t opcode, size_t from) const
{
    for (size_t i = from; i < instructions.size(); ++i)
        if (instructions[i].opcode == opcode)
            return i;
    return instructions.size();
}

size_t Module::endOfGlobals() const { return find(spv::OpFunction); }

} // namespace rux::spirv
