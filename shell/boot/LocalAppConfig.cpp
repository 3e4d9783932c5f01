/*
 * Turns the key=value lines of config.txt into process-wide settings. Init waits for the file
 * request, hands the text to ApplyText and stores the returned identifier in the preferences.
 * ApplyText looks each key up in a table of small functions that parse the value and write it
 * through a reference into the shared state. Values are visible to other code as soon as their
 * line is applied, so readers such as GameSververUrl give the configured result only after Init
 * has finished.
 */
#include "shell/boot/LocalAppConfig.h"

#include <functional>
#include <map>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/CultureConverter.h"
#include "shell/boot/LocalFileRequest.h"
#include "shell/boot/TextLines.h"

namespace Redizad {
namespace {

// An empty line counts as blank, since the loop finds nothing to reject.
bool IsBlankLine(std::string_view line) {
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\v' && c != '\f') return false;
    }
    return true;
}

// How one key's value is applied; false when the value does not parse for the key.
using Apply = std::function<bool(std::string_view value, std::string& identifier)>;

// The returned function keeps a reference to the target, so the target must outlive the key table;
// the static settings do.
Apply Text(std::string& target) {
    return [&target](std::string_view value, std::string&) {
        target = std::string(value);
        return true;
    };
}

// A value that does not parse leaves the target as it was and returns false, which makes ApplyText
// log the line.
Apply Integer(int& target) {
    return [&target](std::string_view value, std::string&) {
        auto n = CultureConverter::TryToInt32(value);
        if (n) target = *n;
        return n.has_value();
    };
}

Apply Decimal(float& target) {
    return [&target](std::string_view value, std::string&) {
        auto n = CultureConverter::TryToSingle(value);
        if (n) target = *n;
        return n.has_value();
    };
}

// Built on first use and then shared. Keys match case-sensitively, so "FixedUrl" is not found. The
// transparent comparison lets a string view be looked up without building a string. To add a
// setting, add an entry here that returns false only when its value does not parse.
const std::map<std::string, Apply, std::less<>>& Keys() {
    static const std::map<std::string, Apply, std::less<>> keys = {
        {"fixedurl", Text(LocalAppConfig::FixedUrl)},
        {"fix_appconfig_bundleid", Text(LocalAppConfig::FixedAppconfigBundleId)},
        {"identifier",
         [](std::string_view value, std::string& identifier) {
             // Goes to the caller's local string instead of the shared state, because Init stores
             // it as a preference; a later identifier line replaces an earlier one.
             identifier = std::string(value);
             return true;
         }},
        {"localhotfix",
         [](std::string_view value, std::string&) {
             auto b = CultureConverter::TryToBoolean(value);
             if (b) LocalAppConfig::UseLocalHotfix = *b;
             return b.has_value();
         }},
        {"localhotfixurl", Text(LocalAppConfig::UseLocalHotfixUrl)},
        {"ExtractFileVersion", Integer(LocalAppConfig::ExtractFileVersion)},
        {"BUGLY_DEBUGMODE",
         [](std::string_view value, std::string&) {
             // Takes a number, not a word: 1 gives true, 0 and -1 give false, and "true" does not
             // parse, so the flag stays unchanged.
             auto n = CultureConverter::TryToInt32(value);
             if (n) LocalAppConfig::BUGLY_DEBUGMODE = *n > 0;
             return n.has_value();
         }},
        {"ONESIGNAL_LOG_LEVEL", Integer(LocalAppConfig::ONESIGNAL_LOG_LEVEL)},
        {"ONESIGNAL_ALERT_LEVEL", Integer(LocalAppConfig::ONESIGNAL_ALERT_LEVEL)},
        {"MinScreenRatio", Decimal(LocalAppConfig::MinScreenRatio)},
        {"TargetScreenRatio", Decimal(LocalAppConfig::TargetScreenRatio)},
    };
    return keys;
}

}  // namespace

std::string LocalAppConfig::ApplyText(std::string_view text) {
    std::string identifier;
    const auto lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto line = lines[i];
        if (line.front() == '#' || IsBlankLine(line)) continue;
        const auto pieces = SplitDroppingEmpty(line, '=');
        // Exactly two pieces are required, so "identifier=a=b", with three, is passed over without
        // a warning, and so is a key with no value. Unknown keys on the next lines are passed over
        // just as quietly.
        if (pieces.size() != 2) continue;
        auto it = Keys().find(pieces[0]);
        if (it == Keys().end()) continue;
        if (!it->second(pieces[1], identifier)) {
            platform::Log::Warning(platform::Log::Format(
                "LocalAppConfig: config.txt line {0} \"{1}\": the value of {2} does not parse; line skipped", i + 1,
                line, pieces[0]));
        }
    }
    return identifier;
}

platform::FrameTask LocalAppConfig::Init() {
    platform::Log::Info("=========================加载本地配置=========================");
    auto request = SendLocalFileRequest(GetFileStreamingAssetsPath("config.txt"));
    // Suspends this task until the pool thread has finished the read; the result must not be
    // touched before then.
    co_await platform::WaitFor(request);
    std::string identifier;
    if (request->result) {
        identifier = ApplyText(*request->result);
    } else {
        platform::Log::Warning(platform::Log::Format("加载本地配置文件失败：error={0} responseCode={1}",
                                                     request->result.error().message, request->responseCode));
    }
    // Runs after a failed read too, storing an empty identifier so that one from an earlier start
    // does not linger.
    platform::Engine::Get().Preferences().SetString(AppConfig::ConsoleIdentifierKey, identifier);
}

std::string LocalAppConfig::GameSververUrl() {
    if (!FixedUrl.empty()) return FixedUrl;
    return AppConfig::inst ? AppConfig::inst->target_GSURL() : std::string();
}

std::string LocalAppConfig::GetFileStreamingAssetsPath(std::string_view filename) {
    std::string path = platform::Engine::Get().StreamingAssetsPath().generic_string();
    // A POSIX path already begins with the root "/"; the address keeps exactly three slashes.
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return "file:///" + path + "/" + std::string(filename);
}

// Assigns into the existing object, so the reference members bound to its fields stay valid and
// see the initial values again.
void LocalAppConfig::ResetForTests() { state = State{}; }

}  // namespace Redizad
