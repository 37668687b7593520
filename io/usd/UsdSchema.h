#pragma once
// The schema facts the importers ask: the type hierarchy, built-in API schemas and
// the fallback values of unauthored attributes.

#include "io/usd/UsdValue.h"

#include <string>

namespace qorv::usd {

// Whether the type is the schema or derives from it. An empty or unknown type is
// none of the schemas.
bool schemaIsA(const std::string& typeName, const std::string& schema);
// Whether the type carries the API schema built in (lights carry "LightAPI").
bool schemaHasBuiltinAPI(const std::string& typeName, const std::string& api);
// The fallback of an attribute of the type's schema (or a base schema), or null.
const Value* schemaFallback(const std::string& typeName, const std::string& attribute);
// The fallback of an attribute of an applied API schema ("LightAPI", "ShapingAPI"), or
// null; it holds only on prims where the API is applied.
const Value* schemaApiFallback(const std::string& api, const std::string& attribute);

}  // namespace qorv::usd
