#pragma once
// Base of plain records that travel as JSON text. A record type provides
// `void to_json(platform::Json&, const T&)` and `void from_json(const platform::Json&, T&)`.
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace Redizad {

template <class T>
class UJson {
public:
    // The record as compact JSON text.
    std::string ToJson() const { return platform::Json(static_cast<const T&>(*this)).dump(); }

protected:
    // A record from JSON text; nullopt when the text is not JSON or does not fit the record.
    static std::optional<T> _FromJson(const std::string& json) {
        try {
            return platform::Json::parse(json).template get<T>();
        } catch (const platform::Json::exception&) {
            return std::nullopt;
        }
    }
};

}  // namespace Redizad
