#pragma once

// Shared by the shader tests: reading shader files of the repository and looking at
// what a compiled module declares (decorations of named variables, capabilities).

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glslang/SPIRV/spirv.hpp>

#include "rux/src/ShaderCode.h"
#include "rux/src/shader/SpirvModule.h"

namespace rux::test {

inline std::string repositoryRoot()
{
    const char* root = getenv("LANTRIX_SOURCE_DIR");
    return root && *root ? std::string(root) : std::string(".");
}

inline std::string readRepositoryFile(const std::string& relative)
{
    std::ifstream in(repositoryRoot() + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A parsed module with lookups by debug name.
class SpirvView {
public:
    explicit SpirvView(const std::vector<uint32_t>& words)
    {
        std::string error;
        mModule.parse(words.data(), words.size(), error);
    }

    const spirv::Module& module() const { return mModule; }

    // The id of the variable (or other object) with this debug name; 0 when none.
    uint32_t idOf(const std::string& name) const
    {
        for (const spirv::Instruction& in : mModule.instructions)
            if (in.opcode == spv::OpName && in.string(1) == name)
                return in.operand(0);
        return 0;
    }

    // Values of every OpDecorate of the decoration on the id (an empty value for
    // decorations without one).
    std::vector<uint32_t> decorations(uint32_t id, uint32_t decoration) const
    {
        std::vector<uint32_t> values;
        for (const spirv::Instruction& in : mModule.instructions)
            if (in.opcode == spv::OpDecorate && in.operand(0) == id && in.operand(1) == decoration)
                values.push_back(in.operandCount() > 2 ? in.operand(2) : 0);
        return values;
    }
    bool decorated(const std::string& name, uint32_t decoration) const
    {
        return !decorations(idOf(name), decoration).empty();
    }
    // The single value of a decoration, or -1.
    int64_t decoration(const std::string& name, uint32_t decoration) const
    {
        const std::vector<uint32_t> values = decorations(idOf(name), decoration);
        return values.size() == 1 ? static_cast<int64_t>(values[0]) : -1;
    }

    bool hasCapability(uint32_t capability) const
    {
        for (const spirv::Instruction& in : mModule.instructions)
            if (in.opcode == spv::OpCapability && in.operand(0) == capability)
                return true;
        return false;
    }
    bool hasExtension(const std::string& name) const
    {
        for (const spirv::Instruction& in : mModule.instructions)
            if (in.opcode == spv::OpExtension && in.string(0) == name)
                return true;
        return false;
    }
    size_t count(uint32_t opcode) const
    {
        size_t n = 0;
        for (const spirv::Instruction& in : mModule.instructions)
            n += in.opcode == opcode;
        return n;
    }
    // Whether any instruction carries the decoration (on any target).
    bool anyDecoration(uint32_t decoration) const
    {
        for (const spirv::Instruction& in : mModule.instructions) {
            if ((in.opcode == spv::OpDecorate || in.opcode == spv::OpDecorateString || in.opcode == spv::OpDecorateId) &&
                in.operand(1) == decoration)
                return true;
            if ((in.opcode == spv::OpMemberDecorate || in.opcode == spv::OpMemberDecorateString) &&
                in.operand(2) == decoration)
                return true;
        }
        return false;
    }

private:
    spirv::Module mModule;
};

} // namespace rux::test
