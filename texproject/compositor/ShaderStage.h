#pragma once
// A part of the layer shader: what its shader parameters are and which attachments a
// pass must read for it. Stages are plain members of a layer render configuration,
// copied with it and never deleted through this base.

namespace qorv {

class RenderPass;

class ShaderStage {
public:
    // Whether the layer shader needs this stage at all.
    virtual bool needed() const = 0;
    // Binds the stage's parameters on the bound shader.
    virtual void bindShaderParams() const = 0;
    // The same inside a render graph frame, where inputs may be graph attachments.
    virtual void bindGraphShaderParams() const {}
    // Adds the attachments the stage reads as inputs of `pass`.
    virtual void registerPassDependencies(RenderPass& /*pass*/) const {}

protected:
    ShaderStage() = default;
    ShaderStage(const ShaderStage&) = default;
    ShaderStage& operator=(const ShaderStage&) = default;
    ~ShaderStage() = default;
};

} // namespace qorv
