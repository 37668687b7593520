#pragma once
// Attribute reads shared by the USD importers. Internal to io/.
//
// The program's own attributes ("qorvCastShadows") and the plain-named ones read beside
// the schema inputs ("intensity") count only where the prim has them; schema
// attributes ("inputs:intensity") give the schema's fallback when unauthored. Each
// reader is true only when the value holds the type asked, the output untouched
// otherwise.

#include "io/usd/UsdStage.h"

#include <cstdint>

namespace qorv::usdread {

inline const usd::Value* authored(const usd::Prim& prim, const char* name)
{
    return prim.hasAttribute(name) ? prim.attribute(name) : nullptr;
}

inline bool readFloat(const usd::Prim& prim, const char* name, float& out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->getFloat(out);
}

inline bool readInt(const usd::Prim& prim, const char* name, int32_t& out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->getInt(out);
}

inline bool readUInt(const usd::Prim& prim, const char* name, uint32_t& out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->getUInt(out);
}

inline bool readBool(const usd::Prim& prim, const char* name, bool& out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->get(out);
}

inline bool readFloat3(const usd::Prim& prim, const char* name, float* out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->getFloats("float3", out, 3);
}

// Schema attributes, with their fallbacks.
inline bool schemaFloat(const usd::Prim& prim, const char* name, float& out)
{
    const usd::Value* v = prim.attribute(name);
    return v && v->getFloat(out);
}

inline bool schemaBool(const usd::Prim& prim, const char* name, bool& out)
{
    const usd::Value* v = prim.attribute(name);
    return v && v->get(out);
}

inline bool schemaFloat3(const usd::Prim& prim, const char* name, float* out)
{
    const usd::Value* v = prim.attribute(name);
    return v && v->getFloats("float3", out, 3);
}

// The plain attribute when the prim has it, else the schema input.
inline bool plainOrInputFloat(const usd::Prim& prim, const char* plain, const char* input, float& out)
{
    return prim.hasAttribute(plain) ? readFloat(prim, plain, out) : schemaFloat(prim, input, out);
}

inline bool plainOrInputBool(const usd::Prim& prim, const char* plain, const char* input, bool& out)
{
    return prim.hasAttribute(plain) ? readBool(prim, plain, out) : schemaBool(prim, input, out);
}

inline bool plainOrInputFloat3(const usd::Prim& prim, const char* plain, const char* input, float* out)
{
    return prim.hasAttribute(plain) ? readFloat3(prim, plain, out) : schemaFloat3(prim, input, out);
}

}  // namespace qorv::usdread
