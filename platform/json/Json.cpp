#include "platform/json/Json.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Builds the value with nlohmann's own DOM builder (which keeps its own stack, no recursion) and
// stops the parse as soon as an array or object would open beyond the depth limit, or an object
// would take one member too many.
class DepthLimitedBuilder {
public:
    DepthLimitedBuilder(Json& root, const JsonLimits& limits) : dom(root, false), limits(limits) {}

    bool null() { return dom.null(); }
    bool boolean(bool v) { return dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return dom.number_float(v, s); }
    bool string(Json::string_t& v) { return dom.string(v); }
    bool binary(Json::binary_t& v) { return dom.binary(v); }
    bool start_object(std::size_t n) { return Open() && dom.start_object(n); }
    bool key(Json::string_t& k) {
        if (++members.back() > limits.maxObjectMembers) {
            error = "JSON object with more than " + std::to_string(limits.maxObjectMembers) + " members";
            return false;
        }
        return dom.key(k);
    }
    bool end_object() { return Close() && dom.end_object(); }
    bool start_array(std::size_t n) { return Open() && dom.start_array(n); }
    bool end_array() { return Close() && dom.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        return false;
    }

    std::string error;

private:
    bool Open() {
        if (static_cast<int>(members.size()) >= limits.maxDepth) {
            error = "JSON nested deeper than " + std::to_string(limits.maxDepth) + " levels";
            return false;
        }
        // One slot per open array or object, so the stack's size is the depth; keys only come in objects.
        members.push_back(0);
        return true;
    }
    bool Close() {
        members.pop_back();
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom;
    const JsonLimits& limits;
    std::vector<std::size_t> members;
};

}  // namespace

Result<Json> TryParseJson(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) {
        return Error{"JSON text of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                     std::to_string(limits.maxBytes)};
    }
    Json root;
    DepthLimitedBuilder builder(root, limits);
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
            return Error{builder.error.empty() ? std::string("JSON text is not valid") : builder.error};
        }
    } catch (const std::exception& e) {  // allocation failure, or a library fault reported by throwing
        return Error{std::string("JSON text cannot be read: ") + e.what()};
    }
    return root;
}

Json CopyJson(const Json& value) {
    Json out;
    // Each pending pair is a source node and the (already placed) destination it is copied into;
    // a container's children are all inserted before any is visited, so their addresses stay put.
    std::vector<std::pair<const Json*, Json*>> pending{{&value, &out}};
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        if (from->is_object()) {
            *to = Json::object();
            for (const auto& [k, v] : from->items()) (*to)[k] = nullptr;
            auto target = to->begin();
            for (auto source = from->begin(); source != from->end(); ++source, ++target) {
                pending.emplace_back(&*source, &*target);
            }
        } else if (from->is_array()) {
            *to = Json::array();
            to->get_ref<Json::array_t&>().resize(from->size());
            for (std::size_t i = 0; i < from->size(); ++i) pending.emplace_back(&(*from)[i], &(*to)[i]);
        } else {
            *to = *from;  // a scalar: no recursion
        }
    }
    return out;
}

int JsonDepth(const Json& value) {
    int deepest = 0;
    std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}  // namespace platform
