#pragma once
// Packs a release source folder into the app package, the hot-update server folder and the matching
// development-server settings. See tools/pack/README.md for the source layout.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Redizad::Pack {

// One line of the resource list and the file behind it.
struct ListedFile {
    std::string name;    // lower case, without extension
    std::string ext;     // "ab", "dll", "pdb", "apk", ...
    std::string digest;  // SHA-1, upper case
    std::string sizeMb;  // as written in the list
    std::string data;
    bool shipped = true;  // in the package's list and "abs1.zip"; false: on the hot-update server only

    // The name the hot-update server serves it under (and the persistent data folder keeps it under).
    std::string DownloadName() const;
    // The entry name inside "abs1.zip".
    std::string ArchiveName() const;
    std::string ListLine() const;
};

struct BuiltRelease {
    std::vector<ListedFile> files;  // resource-list order
};

// Builds every listed file of the release at `source` (bundles, module, server-only files). With
// `nativeModule`, that shared library is the module "hotfix.dll" (and there is no "hotfix.pdb").
// Throws std::runtime_error with a message naming the offending file.
BuiltRelease BuildRelease(const std::filesystem::path& source,
                          const std::optional<std::filesystem::path>& nativeModule = std::nullopt);

// What the signed statement beside the server's list says besides the package id (release.json
// "packageId"): the release sequence (unset: one more than the statement in the target hot-update
// folder, or 1) and the expiry (seconds since 1970, UTC; unset: never).
struct StatementOptions {
    std::optional<std::uint64_t> sequence;
    std::optional<std::int64_t> expiresAt;
};

struct ReleaseOptions {
    std::filesystem::path source;
    std::filesystem::path out;
    std::optional<std::string> serverUrl;  // becomes the "fixedurl" line of "config.txt"
    // Signs the server's list; unset: release.json "signingKey" (none: only an unsigned development
    // release may be packed).
    std::optional<std::filesystem::path> signingKey = std::nullopt;
    // Ships this shared library as the module "hotfix.dll" instead of the compiled Lua module, and sets
    // the package's build setting "nativeModuleEntry", so the shell enters it by reflection.
    std::optional<std::filesystem::path> nativeModule = std::nullopt;
    // A test build: "IS_TEST_APP" is set in every game-server entry of the package's "cfg" record (the
    // frame-rate label, the log viewer and the debug overlay's switch show; the module gets its debug
    // library). The served files are the same as for a release build.
    bool testBuild = false;
    // The release's sequence (unset: one more than the release OUT/hotupdate holds, or 1) and expiry.
    StatementOptions statement = {};
};

// Writes OUT/package/, OUT/hotupdate/ and OUT/devserver.json, replacing what an earlier run left.
// OUT/hotupdate/ holds the release folder SEQ/ and the pointer naming it (ReleaseFolders.h).
void PackRelease(const ReleaseOptions& options);

struct PublishOptions {
    // The new release's sequence (unset: one more than the highest release there, or 1) and expiry.
    StatementOptions statement = {};
    // After the switch, remove the release folders beyond the newest `keep` (never the current one).
    std::optional<std::size_t> keep = std::nullopt;
};

// Publishes the release at `source` in hot-update folder `dir` (made when missing): writes it whole
// into a new release folder, then switches the pointer to it, then prunes. Releases already there are
// never touched except by pruning, so a client that read an older release's list finishes on that
// release. Returns the new release's sequence number.
std::uint64_t WriteHotUpdate(const std::filesystem::path& source, const std::filesystem::path& dir,
                             const std::optional<std::filesystem::path>& signingKey = std::nullopt,
                             const PublishOptions& publish = {});

}  // namespace Redizad::Pack
