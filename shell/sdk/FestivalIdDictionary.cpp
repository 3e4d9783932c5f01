/*
 * Turns the server's list of slots into a map from name to number and answers lookups from it.
 * Init checks each entry and hands the good ones to AddFestival, which fills the map and also
 * writes the slots that are kept between runs. GetFestival asks the map first, so a number stored
 * by an earlier run counts only until this run delivers one.
 */
#include "shell/sdk/FestivalIdDictionary.h"

#include <charconv>
#include <climits>

#include "platform/core/Utf8.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"

namespace Redizad {

std::optional<int> FestivalIdDictionary::ReadThemeNumber(const platform::Json& ui) {
    if (ui.is_number_integer()) {
        const auto v = ui.get<std::int64_t>();
        if (v < INT_MIN || v > INT_MAX) return std::nullopt;
        return static_cast<int>(v);
    }
    if (ui.is_string()) {
        const std::string text = ui.get<std::string>();
        int v = 0;
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        // from_chars takes a minus sign but no plus, so "+7" needs its sign skipped to read as 7.
        if (begin != end && *begin == '+') ++begin;
        const auto [ptr, ec] = std::from_chars(begin, end, v);
        // The whole text has to be used up: "12a" and "1.5" stop early and give no number.
        if (ec == std::errc() && ptr == end && begin != end) return v;
    }
    return std::nullopt;
}

void FestivalIdDictionary::Init(const platform::Json& ls) {
    if (!ls.is_array()) {
        platform::Log::Warning("未配置节日元素 [ui_tags]，全部采用默认Id=0");
        return;
    }
    // The list is the server's: only the first few skipped entries are shown, each cut short.
    constexpr int kShownSkips = 10;
    constexpr std::size_t kShownEntryBytes = 256;
    int skipped = 0;
    for (const auto& entry : ls) {
        const auto name = entry.is_object() ? entry.find("name") : entry.end();
        const auto ui = entry.is_object() ? entry.find("ui") : entry.end();
        std::optional<int> number;
        if (entry.is_object() && ui != entry.end()) number = ReadThemeNumber(*ui);
        // The object test comes first, so the iterators are compared only when they come from a
        // real lookup.
        if (!entry.is_object() || name == entry.end() || !(name->is_string() || name->is_number()) || !number) {
            if (++skipped <= kShownSkips) {
                const std::string text = platform::ToJsonText(entry);
                platform::Log::Warning("FestivalIdDictionary: skipped ui_tags entry " +
                                       std::string(platform::Utf8PrefixBytes(text, kShownEntryBytes)));
            }
            continue;
        }
        // A numeric name becomes its JSON text, so 5 and "5" mean the same slot.
        const std::string key = name->is_string() ? name->get<std::string>() : name->dump();
        AddFestival(key, *number);
    }
    // With 14 bad entries, ten are logged one by one and this line then gives the total of 14.
    if (skipped > kShownSkips) {
        platform::Log::Warning(platform::Log::Format("FestivalIdDictionary: {0} ui_tags entries skipped in all", skipped));
    }
}

void FestivalIdDictionary::AddFestival(const std::string& k, int v) {
    Dic.try_emplace(k, v);
    if (needStoredPrefs.count(k) != 0) {
        auto& prefs = platform::Engine::Get().Preferences();
        prefs.SetInt(kPrefPrefix + k, v);
    }
}

int FestivalIdDictionary::GetFestival(const std::string& k) {
    if (const auto it = Dic.find(k); it != Dic.end()) return it->second;
    // Reached before this run's number is in the map; a slot that was never stored gives 0.
    if (needStoredPrefs.count(k) != 0) return platform::Engine::Get().Preferences().GetInt(kPrefPrefix + k, 0);
    return 0;
}

}  // namespace Redizad
