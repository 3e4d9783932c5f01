#pragma once
// Festival theme numbers by slot name, delivered in the upgrade answer's "ui_tags". Process-wide; the
// first number for a name wins. The slots of needStoredPrefs ("login") are also kept in the preference
// store under "Festival_" + name, so the login screen knows its theme before this run's answer arrives.
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/json/Json.h"

namespace Redizad {

class FestivalIdDictionary final {
public:
    // Takes the decoded "ui_tags" array; null logs a warning and leaves every number at 0. An entry
    // without a "name" or with a "ui" that is not an integer (or an integer written as text) is skipped
    // with a warning; the other entries are still taken.
    static void Init(const platform::Json& ls);
    static void AddFestival(const std::string& k, int v);
    static int GetFestival(const std::string& k);

    // Reads "ui" the way the server writes it: a whole number or its decimal text.
    static std::optional<int> ReadThemeNumber(const platform::Json& ui);

    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::map<std::string, int> Dic;
    };
    static State state;
    static inline std::map<std::string, int>& Dic = state.Dic;
    static inline const std::set<std::string> needStoredPrefs{"login"};
    static constexpr const char* kPrefPrefix = "Festival_";

    static void ResetForTests() { state = State{}; }
};

inline FestivalIdDictionary::State FestivalIdDictionary::state;

}  // namespace Redizad
