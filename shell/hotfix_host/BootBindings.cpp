// The boot layer's types as the module sees them:
//   Redizad.Utils               device identifier, version numbers, random ids and draws, object paths,
//                               streaming-assets addresses, file size and digest, the two engine switches
//   Redizad.CultureConverter    locale-independent number parsing (nil for text that is not a number)
//   Redizad.ConfigReader        Read(name) -> reader: GetString, GetInt32, GetUInt32, SetValue, Save
//   LocalConfig                 StudentID, Password, Token (read and write), HttpHostSceneABs, HttpHost(i)
//   LocalResServerConfig        Load() -> record: URL, lastSelHotfixVer, Name, User, LocalResFullURL, ToString
//   Redizad.DevelopEnterpoint   UserEmail, UserPSW (write-only: the development login; the password goes to
//                               the protected credential storage)
// Module code is not trusted with the file system: file sizes and digests are given only for files of
// the persistent data and streaming-assets folders, and draws and ids are bounded in size.
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "shell/boot/ConfigReader.h"
#include "shell/boot/CultureConverter.h"
#include "shell/boot/LocalConfig.h"
#include "shell/hotfix_host/DevelopEnterpoint.h"
#include "shell/boot/LocalResServerConfig.h"
#include "shell/boot/Utils.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/ModuleHandles.h"

namespace Redizad {
namespace {

// Both limits are inclusive, since the checks below use "greater than": 4096 characters and a list
// of 65536 entries (1 << 16) still pass.
constexpr int kMaxRandomIdLength = 4096;
constexpr int kMaxDrawListLength = 1 << 16;

// Empty tag types. BindType needs a distinct C++ type for each module table, and these four tables
// have only static properties and functions, so no object of these types is ever handed to the
// module.
struct UtilsTable {};
struct CultureConverterTable {};
struct LocalConfigTable {};
struct DevelopEnterpointTable {};

// A development login text is stored as given, up to a bound no e-mail address or password reaches.
constexpr std::size_t kMaxLoginTextBytes = 1024;

// Shared setter of the two login fields. It reports a text that is too long as an error value and
// does not call `store`, so the value stored before stays. The limit counts bytes, not characters:
// 600 characters of two bytes each make 1200 and are refused.
interp::Status StoreLogin(const char* field, const std::string& text, void (*store)(const std::string&)) {
    if (text.size() > kMaxLoginTextBytes) {
        // The message gives the field and the two sizes but not the text itself, which may be a
        // password.
        return interp::Error{std::string("DevelopEnterpoint.") + field + ": a text of " + std::to_string(text.size()) +
                                 " bytes is longer than the limit of " + std::to_string(kMaxLoginTextBytes),
                             {}};
    }
    store(text);
    return {};
}

// Copies of the handle share one reader, so a value set through one copy is seen through the
// others. The reader lives as long as the last handle to it.
struct ConfigReaderHandle {
    std::shared_ptr<ConfigReader> reader;
};

// Shares one loaded record between copies of the handle. The module gets no setter for it, and
// calling Load again makes a separate record.
struct LocalResServerConfigHandle {
    std::shared_ptr<LocalResServerConfig> config;
};

// Tells whether `path` lies in `folder`, or is the folder itself. Both are made canonical first,
// which resolves ".." and existing symbolic links; the relative path between them then decides.
// With the folder /data, "/data/a/../b.txt" gives "b.txt" and is inside, while "/data/../etc/x"
// gives "../etc/x" and is outside. The comparison goes by whole path elements, so "/database"
// gives "../database" and does not match as a plain text prefix would.
bool Under(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const auto base = std::filesystem::weakly_canonical(folder);
    const auto rel = std::filesystem::weakly_canonical(path).lexically_relative(base);
    // An empty result means that no relative path exists between the two, for example when one is
    // absolute and the other is not; that counts as outside.
    return !rel.empty() && *rel.begin() != "..";
}

// The file at `path` when it lies in one of the app's own folders; throws (an error in the calling
// module code) otherwise.
std::string AppFile(const std::string& path) {
    const platform::Engine& engine = platform::Engine::Get();
    // Lying in either folder is enough. The text is returned as it was given, not in its canonical
    // form.
    if (Under(engine.PersistentDataPath(), path) || Under(engine.StreamingAssetsPath(), path)) return path;
    throw std::runtime_error("not a file of the app's persistent data or streaming-assets folder: " + path);
}

// Binds the helper functions and the number parsing. Arguments that could make a call expensive or
// reach outside the app's folders are checked in the lambdas, before Utils is called; a throw
// there ends as an error in the calling module code.
bool BindUtils(interp::Domain& d) {
    auto utils =
        d.BindType<UtilsTable>("Redizad.Utils")
            .StaticProperty("VersionBitLength", [] { return Utils::VersionBitLength; })
            .StaticProperty("DefVersionString", [] { return Utils::DefVersionString; })
            .StaticProperty("DistinctIdTable", [] { return std::string(Utils::DistinctIdTable); })
            .Function("GetDeviceUID", [] { return Utils::GetDeviceUID(); })
            .Function("StringVersionToIntVersion",
                      [](std::string sv) { return Utils::TryStringVersionToIntVersion(sv); })
            .Function("CreateRandomIds",
                      [](int count) {
                          // Tested before the ids are made, so a count of 4097 costs nothing but
                          // the error.
                          if (count > kMaxRandomIdLength) throw std::invalid_argument("CreateRandomIds: count too large");
                          return Utils::CreateRandomIds(count);
                      })
            .Function("GetRandomListIdxs",
                      [](int listLength, int getLength) {
                          // The limit applies to the length of the list drawn from: 65537 is
                          // refused before any work is done.
                          if (listLength > kMaxDrawListLength) throw std::invalid_argument("GetRandomListIdxs: list too long");
                          return Utils::GetRandomListIdxs(listLength, getLength);
                      })
            .Function("GetRoute",
                      [](SceneObjectHandle transform, std::string splitter) {
                          auto* object = transform.Live();
                          // A scene object that no longer exists gives an empty route instead of
                          // an error.
                          return object ? Utils::GetRoute(*object, splitter) : std::string();
                      })
            .Function("GetFileStreamingAssetsPath", [](std::string file) { return Utils::GetFileStreamingAssetsPath(file); })
            .Function("GetFileSize", [](std::string path) { return Utils::GetFileSize(AppFile(path)); })
            .Function("GetFileHashString", [](std::string path) { return Utils::GetFileHashString(AppFile(path)); })
            .Function("Base64StringToInt32s", [](std::string text) { return Utils::Base64StringToInt32s(text); })
            .Function("PrintBase64StringToInt32s", [](std::string text) { Utils::PrintBase64StringToInt32s(text); })
            .Function("SetDebugLogEnabled", [](bool state) { Utils::SetDebugLogEnabled(state); })
            .Function("SetBackgroundLoadingPriority",
                      [](int priority) { Utils::SetBackgroundLoadingPriority(static_cast<ThreadPriority>(priority)); });
    auto culture = d.BindType<CultureConverterTable>("Redizad.CultureConverter")
                       .StaticProperty("culture", [] { return std::string(CultureConverter::culture); })
                       .Function("ToSingle", [](std::string v) { return CultureConverter::TryToSingle(v); })
                       .Function("ToDouble", [](std::string v) { return CultureConverter::TryToDouble(v); })
                       .Function("ToInt32", [](std::string v) { return CultureConverter::TryToInt32(v); })
                       .Function("ToUInt32", [](std::string v) { return CultureConverter::TryToUInt32(v); })
                       .Function("ToBoolean", [](std::string v) { return CultureConverter::TryToBoolean(v); });
    // Both tables are bound by now; the && only skips the second check when the first has failed.
    return CheckBinding(utils, "Redizad.Utils") && CheckBinding(culture, "Redizad.CultureConverter");
}

// Binds the two configuration tables, the development login and the local server record. Unlike
// BindUtils, it can stop halfway: a failed login table returns before LocalResServerConfig is
// bound.
bool BindConfigTexts(interp::Domain& d) {
    using R = ConfigReaderHandle;
    // Read belongs to the table and gives a handle; the property and the methods work on that
    // handle.
    auto reader = d.BindType<R>("Redizad.ConfigReader")
                      .Function("Read", [](std::string filename) { return R{ConfigReader::Read(filename)}; })
                      .Property("Filename", [](const R& h) { return h.reader->Filename(); })
                      .Method("GetString", [](R& h, std::string key) { return h.reader->GetString(key); })
                      .Method("GetInt32", [](R& h, std::string key) { return h.reader->GetInt32(key); })
                      .Method("GetUInt32", [](R& h, std::string key) { return h.reader->GetUInt32(key); })
                      .Method("SetValue",
                              [](R& h, std::string key, std::string value) -> interp::Status {
                                  // The shell's error is turned into the module's error type with
                                  // its message kept. The lambda spells out its return type
                                  // because its two return statements have different types.
                                  if (auto set = h.reader->SetValue(key, value); !set)
                                      return interp::Error{set.error().message, {}};
                                  return {};
                              })
                      .Method("Save", [](R& h) { return h.reader->Save(); });
    // Getter and setter share one name in LocalConfig and differ only in the argument, so each is
    // wrapped in a lambda that picks the right one. HttpHostSceneABs has no setter here and is
    // read-only for the module.
    auto local = d.BindType<LocalConfigTable>("LocalConfig")
                     .StaticProperty("StudentID", [] { return LocalConfig::StudentID(); },
                                     [](std::string v) { LocalConfig::StudentID(v); })
                     .StaticProperty("Password", [] { return LocalConfig::Password(); },
                                     [](std::string v) { LocalConfig::Password(v); })
                     .StaticProperty("Token", [] { return LocalConfig::Token(); }, [](std::string v) { LocalConfig::Token(v); })
                     .StaticProperty("HttpHostSceneABs", [] { return LocalConfig::HttpHostSceneABs(); })
                     .Function("HttpHost", [](int index) { return LocalConfig::HttpHost(index); });
    // The development login, write-only: reading gives nil.
    auto develop = d.BindType<DevelopEnterpointTable>("Redizad.DevelopEnterpoint")
                       .StaticProperty("UserEmail", [] { return interp::Value(); },
                                       [](std::string v) { return StoreLogin("UserEmail", v, DevelopEnterpoint::UserEmail); })
                       .StaticProperty("UserPSW", [] { return interp::Value(); },
                                       [](std::string v) { return StoreLogin("UserPSW", v, DevelopEnterpoint::UserPSW); });
    // Checked here on its own, so a failure also skips the checks of `reader` and `local` below,
    // although both tables have been bound by then.
    if (!CheckBinding(develop, "Redizad.DevelopEnterpoint")) return false;
    using L = LocalResServerConfigHandle;
    // Load returns the record by value; it is moved into shared storage so that the handle can be
    // copied cheaply. Name and User are converted to int, so the module sees plain numbers.
    auto server = d.BindType<L>("LocalResServerConfig")
                      .Function("Load", [] { return L{std::make_shared<LocalResServerConfig>(LocalResServerConfig::Load())}; })
                      .Property("URL", [](const L& h) { return h.config->URL; })
                      .Property("lastSelHotfixVer", [](const L& h) { return h.config->lastSelHotfixVer; })
                      .Property("Name", [](const L& h) { return static_cast<int>(h.config->Name); })
                      .Property("User", [](const L& h) { return static_cast<int>(h.config->User); })
                      .Method("LocalResFullURL", [](L& h) { return h.config->LocalResFullURL(); })
                      .Method("ToString", [](L& h) { return h.config->ToString(); });
    return CheckBinding(reader, "Redizad.ConfigReader") && CheckBinding(local, "LocalConfig") &&
           CheckBinding(server, "LocalResServerConfig");
}

}  // namespace

// Returns true only when all the tables were bound and passed their checks.
bool BindBootTypes(ModuleRuntime& runtime) {
    auto& d = runtime.Domain();
    // Run first and kept in a variable, so a failure here does not stop BindConfigTexts: the
    // module still gets the other tables, and the result is false all the same.
    const bool utils = BindUtils(d);
    return BindConfigTexts(d) && utils;
}

}  // namespace Redizad
