#pragma once

// A SPIR-V module as a list of instructions that can be read, edited and written back:
// enough for the fix-up pass that follows every compile and for reflection. Parsing
// checks only the framing (header, instruction lengths); whether the module is valid
// SPIR-V is the validator's question (ShaderCompiler.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rux::spirv {

constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kHeaderWords = 5;

struct Instruction {
    uint32_t opcode = 0;
    // The whole instruction, its first word (count and opcode) included.
    std::vector<uint32_t> words;
    // Word position in the parsed stream; 0 for instructions made afterwards.
    uint32_t offset = 0;

    uint32_t operandCount() const { return static_cast<uint32_t>(words.size()) - 1; }
    // Operand i (0 = the word after the opcode); 0 when out of range.
    uint32_t operand(uint32_t i) const { return i + 1 < words.size() ? words[i + 1] : 0; }
    // The literal string that starts at operand i; `next` receives the operand after it.
    std::string string(uint32_t i, uint32_t* next = nullptr) const;
};

Instruction makeInstruction(uint32_t opcode, std::initializer_list<uint32_t> operands);
// Appends a literal string (zero-terminated, padded to whole words) to the operands.
void appendString(Instruction& instruction, const char* text);

class Module {
public:
    // False with a reason when the words are not a framed SPIR-V module.
    bool parse(const uint32_t* words, size_t count, std::string& error);
    std::vector<uint32_t> serialize() const;

    uint32_t version() const { return header[1]; }
    uint32_t bound() const { return header[3]; }
    uint32_t newId() { return header[3]++; }

    // Index of the first instruction with the opcode, or instructions.size().
    size_t find(uint32_t opcode, size_t from = 0) const;
    // Where the declarations of types, constants and global variables end (the first
    // function), or the end of the module.
    size_t endOfGlobals() const;

    uint32_t header[kHeaderWords] = {};
    std::vector<Instruction> instructions;
};

} // namespace rux::spirv
