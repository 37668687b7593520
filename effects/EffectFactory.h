#pragma once
// The type factory of layer effects: the 32 four-character codes a layer may store,
// the class and layer base name of each, and the effects made from them. A code whose
// class is not part of this build makes no effect (logged); an unknown code logs
// "Invalid EffectType" with its four letters.

#include "core/SmartReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Effect;
class Layer;

// Four letters, most significant byte first.
constexpr uint32_t effectTypeCode(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// The new effect of the code with its owner set, or null (logged) for an unknown code
// or a class this build does not have. Codes match case-sensitively.
SmartReference<Effect> allocateEffectByType(uint32_t code, Layer* owner);
// Whether the code is one of the 32 the factory knows, built or not.
bool isKnownEffectType(uint32_t code);
// The layer base name of the code's class ("Invert"); empty for an unknown code.
std::string effectLayerBaseName(uint32_t code);

// Fills in the class of a known code whose library sits above this one (the vector
// layer); an unknown code is ignored. Start-up and test programs, before any layer.
using EffectTypeMaker = Effect* (*)();
void registerEffectTypeMaker(uint32_t code, EffectTypeMaker make);

// The codes whose classes this build has, in the table's order.
std::vector<uint32_t> builtEffectTypes();

// Installs the factory into the layer model (start-up and test programs).
void registerEffectServices();

} // namespace qorv
