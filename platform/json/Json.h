#pragma once
// JSON for the whole shell: members by name, keys kept in insertion order (several records are
// specified with their keys in order), found through a hash index (JsonObject.h), never by a linear
// search. Parse errors are reported as values, never thrown across a component boundary.
//
// Every parse is bounded: text length and nesting depth are checked while reading, so a hostile
// document (a server answer, a bundle asset) is refused before it can grow deep enough to overflow
// the stack of the recursive operations done on values later (copy, compare, dump).
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/json/JsonObject.h"

namespace platform {

using Json = nlohmann::basic_json<JsonObject>;

struct JsonLimits {
    std::size_t maxBytes = 16 * 1024 * 1024;
    // Arrays and objects open at once; a scalar document has depth 0, "[[1]]" has depth 2.
    int maxDepth = 64;
    // Members of one object: a bound on what one hostile text may make us build, not on lookup time.
    std::size_t maxObjectMembers = 10000;
};

// Parses text within `limits`; the error names the limit or the syntax fault.
Result<Json> TryParseJson(std::string_view text, const JsonLimits& limits = {});

// A deep copy made with an explicit stack, safe for values of any depth (the copy constructor of
// Json recurses once per level).
Json CopyJson(const Json& value);

// Nesting depth of a value, measured without recursion (same scale as JsonLimits::maxDepth).
int JsonDepth(const Json& value);

// Compact serialisation (no spaces), with invalid UTF-8 replaced rather than thrown on.
inline std::string ToJsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace platform
