// JSON values keep object members in the order written.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {
using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects ParseJson accepts.
inline constexpr int kMaxJsonDepth = 256;

// One JSON value from `text`, read in time and room in proportion to the text (a key
// written twice keeps its first place and its last value, as Json::parse does). A
// discarded value, with the reason in `error`, for bad syntax or for arrays and objects
// nested deeper than `maxDepth`.
Json ParseJson(std::string_view text, std::string* error = nullptr, int maxDepth = kMaxJsonDepth);

// The members of the JSON object `text`, one at a time and in the order written, without
// keeping the object (a key written twice comes twice). The whole text is checked first:
// nothing is handed out and false is returned, with the reason in `error`, for bad syntax,
// nesting deeper than `maxDepth`, or a value that is no object (then `error` names its type).
bool ForEachMember(std::string_view text, const std::function<void(std::string key, Json value)>& member,
                   std::string* error = nullptr, int maxDepth = kMaxJsonDepth);

// Appends a member to an object without looking for the key: for keys known to be new.
void AppendMember(Json& object, std::string key, Json value);
}  // namespace engine
