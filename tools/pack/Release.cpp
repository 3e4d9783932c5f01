/*
 * Builds a release from a source folder and writes it as a complete output or as one more release
 * of an existing hot-update folder. LoadSource merges a chain of base and overlay folders into one
 * map of files, and Build turns that into listed files with digests, all in memory, before
 * anything is written. PackRelease and WriteHotUpdate both end in PublishRelease, which chooses or
 * checks the sequence number, fills a hidden folder, renames it and then switches the current
 * release. Sequence numbers have to grow, so each path compares with what the target already
 * holds.
 */
#include "Release.h"

#include "Bundle.h"
#include "Digest.h"
#include "FileUtil.h"
#include "ModuleBuild.h"
#include "ReleaseFolders.h"
#include "Signing.h"
#include "ZipOut.h"

#include "shell/boot/BundleOffset.h"
#include "shell/update/ListSignature.h"

#include "platform/json/Json.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace Redizad::Pack {

namespace fs = std::filesystem;
using Json = platform::Json;

namespace {

// The start-up bundles that "abs0.zip" must hold, by object name.
constexpr std::array<const char*, 3> kStartupBundles = {"ButtonSoundPlayer", "vu_SpriteAtlasVersionUpdater",
                                                        "VersionUpdater"};

// A release source after resolving its base: every file by path relative to the source root, and
// the module's files by path relative to the module root.
struct Source {
    // The keys of all layers except "base"; the layer nearest to the requested folder wins.
    Json release = Json::object();
    std::optional<fs::path> signingKey;  // release.json "signingKey", resolved against its own folder
    // The paths may point into different layers, since each entry names the file that won.
    std::map<std::string, fs::path> tree;
    std::map<std::string, fs::path> module;
};

Source LoadSource(const fs::path& dir, int depth = 0) {
    // Depth 0 is the requested folder, so it may have a chain of up to eight bases; a loop ends
    // here instead of recursing forever.
    if (depth > 8) throw std::runtime_error("release sources extend each other in a loop");
    const fs::path releaseFile = dir / "release.json";
    if (!fs::is_regular_file(releaseFile)) throw std::runtime_error("no release.json in " + dir.string());
    const Json release = ReadJsonFile(releaseFile);
    Source source;
    // The base is loaded first so that everything below can lay this folder over it. Its path is
    // relative to this folder, not to the working directory.
    if (release.contains("base")) source = LoadSource(fs::weakly_canonical(dir / release["base"].get<std::string>()), depth + 1);
    for (auto it = release.begin(); it != release.end(); ++it) {
        // Top-level values are replaced whole: an overlay's "hotupdateOnly" array takes the place
        // of its base's and is not appended to it.
        if (it.key() != "base") source.release[it.key()] = it.value();
    }
    // A path, or null for none (an overlay that drops its base's key).
    if (const auto key = release.find("signingKey"); key != release.end()) {
        if (key->is_null()) {
            source.signingKey.reset();
        } else if (key->is_string() && !key->get<std::string>().empty()) {
            // Resolved here because the merged release no longer tells which layer a relative path
            // came from.
            source.signingKey = fs::weakly_canonical(dir / key->get<std::string>());
        } else {
            throw std::runtime_error(releaseFile.string() + ": signingKey must be a path or null");
        }
    }
    // Files of this folder replace those of the base with the same relative path. An overlay can
    // add or replace files this way, but not remove them.
    for (auto& [rel, path] : ListFiles(dir)) {
        if (rel != "release.json") source.tree[rel] = path;
    }
    // "module" discards the inherited module files, while "moduleOverlay" adds or replaces single
    // ones. Both are read from this layer's own release.json, so a base's relative path is never
    // resolved against the overlay.
    if (release.contains("module")) source.module = ListFiles(dir / release["module"].get<std::string>());
    if (release.contains("moduleOverlay")) {
        for (auto& [rel, path] : ListFiles(dir / release["moduleOverlay"].get<std::string>())) {
            source.module[rel] = path;
        }
    }
    // An overlay's own module folder is not part of the release tree.
    if (release.contains("moduleOverlay")) {
        // The slash keeps the match to whole folder names: with "lua", files under "lua2/" stay.
        // The merged tree is searched, so base files under the same folder name go too.
        const std::string prefix = release["moduleOverlay"].get<std::string>() + "/";
        std::erase_if(source.tree, [&](const auto& kv) { return kv.first.rfind(prefix, 0) == 0; });
    }
    return source;
}

// Looks up a required file and throws when no layer has it. The reference points into the source's
// map and is valid only as long as that Source is.
const fs::path& TreeFile(const Source& source, const std::string& rel) {
    auto it = source.tree.find(rel);
    if (it == source.tree.end()) throw std::runtime_error("the release source has no " + rel);
    return it->second;
}

// The allowed characters leave out "|", "." and "/", which separate the fields of a list line, the
// extension and the folders.
bool ValidBundleName(const std::string& name) {
    if (name.size() < 2) return false;  // the content offset needs two characters
    for (char ch : name) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '_' || ch == '-';
        if (!ok) return false;
    }
    return true;
}

ListedFile MakeFile(std::string name, std::string ext, std::string data, bool shipped) {
    ListedFile f;
    f.name = std::move(name);
    f.ext = std::move(ext);
    // Digest and size have to be taken before data is moved away below.
    f.digest = Sha1Upper(data);
    f.sizeMb = SizeMbText(data.size());
    f.data = std::move(data);
    f.shipped = shipped;
    return f;
}

std::vector<ListedFile> BuildBundles(const Source& source) {
    const Json cfg = ReadJsonFile(TreeFile(source, "cfg.json"));
    const bool offset = cfg.value("ABOffsetEncypt", true);
    std::map<std::string, std::map<std::string, fs::path>> groups;  // bundle name -> its files
    for (const auto& [rel, path] : source.tree) {
        if (rel.rfind("bundles/", 0) != 0) continue;
        // Drops the 8 characters of "bundles/" and splits at the next slash:
        // "bundles/Main/ui/a.png" becomes file "ui/a.png" of bundle "Main". Deeper folders thus
        // stay part of the asset's name.
        const std::string rest = rel.substr(8);
        const auto slash = rest.find('/');
        if (slash == std::string::npos) continue;  // loose notes beside the bundle folders
        groups[rest.substr(0, slash)][rest.substr(slash + 1)] = path;
    }
    std::vector<ListedFile> out;
    std::set<std::string> lowerNames;
    for (const auto& [name, files] : groups) {
        const std::string lower = LowerAscii(name);
        if (!ValidBundleName(name)) throw std::runtime_error("bad bundle name '" + name + "' (letters, digits, _ and -, two or more)");
        // The extraction maps archive names containing these to the module's files.
        if (lower.find("hotfix") != std::string::npos) throw std::runtime_error("bundle name '" + name + "' is reserved for the module");
        // "Main" and "main" can be two folders on a case-sensitive file system but would both
        // become "main.ab".
        if (!lowerNames.insert(lower).second) throw std::runtime_error("two bundles named '" + lower + "' (names are compared in lower case)");
        const std::string content = SerializeBundle(CollectAssets(files));
        // The filler length is derived from the lower-case name, the one that is listed. The
        // filler becomes part of the file's data, so digest and size cover it.
        const std::uint64_t filler = offset ? BundleContentOffset(lower) : 0;
        out.push_back(MakeFile(lower, "ab", FillerBytes(filler) + content, true));
    }
    // The archive for the start is filled by matching names, so without this check a missing
    // bundle would simply be absent from it.
    for (const char* startup : kStartupBundles) {
        if (!lowerNames.count(LowerAscii(startup))) throw std::runtime_error(std::string("the release has no start-up bundle ") + startup);
    }
    return out;
}

// A native module is shipped as built; only its format is checked, so a wrong file fails here.
std::vector<ListedFile> BuildNativeModule(const fs::path& library) {
    std::string bytes = ReadFile(library);
    // The literal is split because "E" is a hexadecimal digit and would otherwise be read as part
    // of the escape.
    if (bytes.rfind("\x7f" "ELF", 0) != 0) throw std::runtime_error(library.string() + " is not a shared library");
    std::vector<ListedFile> out;
    out.push_back(MakeFile("hotfix", "dll", std::move(bytes), true));
    return out;
}

std::vector<ListedFile> BuildModule(const Source& source, const std::optional<fs::path>& nativeModule) {
    // A native module replaces the Lua sources entirely and yields no "pdb" entry.
    if (nativeModule) return BuildNativeModule(*nativeModule);
    std::vector<ModuleFile> files;
    for (const auto& [rel, path] : source.module) {
        // Other files in the module folder are ignored. The map's order makes the compiler see the
        // sources in the same sequence on every run.
        if (rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".lua") == 0) files.push_back({rel, ReadFile(path)});
    }
    if (files.empty()) throw std::runtime_error("the release names no module sources (\"module\" in release.json)");
    ModuleImage image = CompileModule(files);
    std::vector<ListedFile> out;
    out.push_back(MakeFile("hotfix", "dll", std::move(image.image), true));
    out.push_back(MakeFile("hotfix", "pdb", std::move(image.symbols), true));
    return out;
}

// Adds files that the server offers but the package does not carry: shipped is false, so they
// appear in the server's list and are left out of the package's list and archives.
std::vector<ListedFile> BuildServerOnly(const Source& source) {
    std::vector<ListedFile> out;
    for (const Json& item : source.release.value("hotupdateOnly", Json::array())) {
        const std::string name = LowerAscii(item.at("name").get<std::string>());
        const std::string ext = item.at("ext").get<std::string>();
        // A "|" would break the list line, while a dot or slash would change the name or folder
        // under which the file is written.
        if (!ValidBundleName(name) || ext.empty() || ext.find_first_of("|./\\") != std::string::npos) {
            throw std::runtime_error("bad hotupdateOnly entry " + item.dump());
        }
        out.push_back(MakeFile(name, ext, ReadFile(TreeFile(source, item.at("file").get<std::string>())), false));
    }
    return out;
}

// Joins the three groups in a fixed order, which is also the order of the lines in the lists.
BuiltRelease Build(const Source& source, const std::optional<fs::path>& nativeModule = std::nullopt) {
    BuiltRelease built;
    for (auto& f : BuildBundles(source)) built.files.push_back(std::move(f));
    for (auto& f : BuildModule(source, nativeModule)) built.files.push_back(std::move(f));
    for (auto& f : BuildServerOnly(source)) built.files.push_back(std::move(f));
    std::set<std::string> names;
    for (const ListedFile& f : built.files) {
        // The files end up in one folder under these names, so an equal name would overwrite. This
        // also catches a "hotupdateOnly" entry that repeats the module's "hotfix" with "dll".
        if (!names.insert(f.DownloadName()).second) throw std::runtime_error("two listed files named " + f.DownloadName());
    }
    return built;
}

// Makes the package's list with shippedOnly set and the server's full list without it.
std::string ListText(const BuiltRelease& built, bool shippedOnly) {
    std::string text;
    for (const ListedFile& f : built.files) {
        if (!shippedOnly || f.shipped) text += f.ListLine() + "\n";
    }
    return text;
}

std::string CheckedServerUrl(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    // An address of nothing but scheme and slashes has lost its slashes by now and fails this
    // test.
    const bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    // "config.txt" drops a line whose value holds "=", so such a URL could never take effect.
    if (!scheme || url.find_first_of(" \t\r\n=") != std::string::npos) {
        throw std::runtime_error("--server-url must be an http:// or https:// address without blanks or '=': " + url);
    }
    return url;
}

// Removes every existing "fixedurl=" line and appends one at the end, so exactly one remains.
std::string WithFixedUrl(const std::string& text, const std::string& url) {
    std::string out;
    std::size_t start = 0;
    // After the last line start is size() + 1, which ends the loop whether or not the text ends
    // with a line break.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Splitting at either character turns a "\r\n" into a line and an empty line; dropping
        // empty ones handles both line endings, at the cost of blank lines in the file.
        if (!line.empty() && line.rfind("fixedurl=", 0) != 0) out += line + "\n";
        start = end + 1;
    }
    return out + "fixedurl=" + url + "\n";
}

// Replaces the placeholders in every string value of the tree, in place. Object keys are not
// touched.
void Substitute(Json& node, const std::string& serverUrl) {
    if (node.is_string()) {
        std::string ws = serverUrl;
        // The socket address is the server address with its scheme exchanged: 8 and 7 are the
        // lengths of the two prefixes. Any other scheme is kept as it stands.
        if (ws.rfind("https://", 0) == 0) ws = "wss://" + ws.substr(8);
        else if (ws.rfind("http://", 0) == 0) ws = "ws://" + ws.substr(7);
        std::string text = node.get<std::string>();
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"${SERVER_URL}", serverUrl}, {"${WS_URL}", ws}}) {
            // The search goes on behind the inserted value, so a value that contains its own
            // placeholder cannot cause an endless loop.
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
                text.replace(at, key.size(), value);
            }
        }
        node = text;
    } else if (node.is_structured()) {
        for (auto& child : node) Substitute(child, serverUrl);
    }
}

std::string Pretty(const Json& json) { return json.dump(2) + "\n"; }

void RemoveIfPresent(const fs::path& path) {
    std::error_code ec;
    // remove_all reports no error for a path that does not exist, so only a real failure to delete
    // throws.
    fs::remove_all(path, ec);
    if (ec) throw std::runtime_error("cannot remove " + path.string() + ": " + ec.message());
}

// Derives the server's settings from the same "cfg.json" the package gets, so the identifiers and
// keys of both sides come from one place. Only "upgrade" is required in "server.json"; the other
// values have defaults.
Json DevServerSettings(const Source& source) {
    const Json cfg = ReadJsonFile(TreeFile(source, "cfg.json"));
    const Json server = ReadJsonFile(TreeFile(source, "server.json"));
    Json settings = Json::object();
    settings["_comment"] = server.value("_comment", std::string("development-server settings of this release"));
    Json entries = Json::array();
    for (const Json& gs : cfg.value("gameSrevers", Json::array())) {
        // The "signingKey" written here is the entry's "AUTHKEY" and has nothing to do with the
        // key that signs the release list.
        entries.push_back({{"name", gs.value("name", "")},
                           {"identifierKey", gs.value("identifierKey", "")},
                           {"signIdentifier", gs.value("signIdentifier", "")},
                           {"enabled", gs.value("enabled", false)},
                           {"signingKey", gs.value("AUTHKEY", "")}});
    }
    settings["entries"] = entries;
    settings["timestampToleranceSeconds"] = server.value("timestampToleranceSeconds", 300);
    settings["websocket"] = server.value("websocket", Json::object());
    settings["upgrade"] = server.at("upgrade");
    return settings;
}

// The keys a package's build settings trust: "releasePublicKeys" and the older "releasePublicKey".
std::vector<std::string> TrustedKeyTexts(const Json& buildSettings) {
    std::vector<std::string> keys;
    const auto many = buildSettings.find("releasePublicKeys");
    if (many != buildSettings.end() && !many->is_array()) {
        throw std::runtime_error("build-settings.json releasePublicKeys must be an array of keys");
    }
    if (many != buildSettings.end()) {
        for (const Json& key : *many) {
            if (!key.is_string()) throw std::runtime_error("build-settings.json releasePublicKeys holds a non-text " + key.dump());
            keys.push_back(key.get<std::string>());
        }
    }
    // The single older key is added to the array's keys, not used instead of them; an empty text
    // counts as none.
    if (const std::string one = buildSettings.value("releasePublicKey", std::string()); !one.empty()) keys.push_back(one);
    return keys;
}

// How the server's list of this release is signed: with the key named on the command line or in
// release.json, or not at all for an unsigned development release. The package's build settings must
// trust that key (it is filled in as "releasePublicKey" when they trust none).
std::optional<SigningKey> ReleaseSigningKey(const Source& source, const std::optional<fs::path>& keyFile,
                                            Json* buildSettings) {
    // The flag only matters when no key is named; with a key the release is signed in spite of it.
    const bool unsignedRelease = buildSettings && buildSettings->value("unsignedDevelopmentRelease", false);
    // A key from the command line takes precedence over the one the source names.
    const std::optional<fs::path> file = keyFile ? keyFile : source.signingKey;
    if (!file) {
        if (unsignedRelease) return std::nullopt;
        throw std::runtime_error(
            "no signing key: name one with --signing-key or release.json \"signingKey\" (redizad-pack keygen "
            "makes one), or mark build-settings.json as \"unsignedDevelopmentRelease\": true");
    }
    SigningKey key = LoadSigningKey(*file);
    if (buildSettings) {
        const std::vector<std::string> trusted = TrustedKeyTexts(*buildSettings);
        // Changes the caller's settings, so they must be written after this call for the package
        // to carry the key.
        if (trusted.empty()) {
            (*buildSettings)["releasePublicKey"] = key.PublicKeyHex();
        } else if (std::none_of(trusted.begin(), trusted.end(), [&](const std::string& named) {
                       return platform::FromHex<32>(named) == std::optional(key.publicKey);
                   })) {
            std::string names;
            for (const std::string& named : trusted) names += (names.empty() ? "" : ", ") + named;
            throw std::runtime_error("the package's trusted keys (build-settings.json releasePublicKeys, releasePublicKey: " +
                                     names + ") do not include the public key of " + file->string() + " (" +
                                     key.PublicKeyHex() + "); its clients would refuse the release");
        }
    }
    return key;
}

// The sequence of the newest release hot-update folder `hot` holds: its highest release folder, or
// the statement of a folder of the flat layout; 0 for none.
std::uint64_t PublishedSequence(const fs::path& hot) {
    const std::vector<std::uint64_t> folders = ReleaseSequences(hot);
    // Relies on the sequences being in ascending order. The larger value counts when a folder has
    // both numbered releases and a flat one.
    return std::max(folders.empty() ? 0 : folders.back(), CurrentSequence(hot));
}

ReleaseClaim StatementClaim(const Source& source, std::uint64_t sequence, const StatementOptions& options) {
    ReleaseClaim claim;
    // Also read for an unsigned release, so a release.json without "packageId" fails in either
    // case.
    claim.packageId = source.release.at("packageId").get<std::string>();
    claim.sequence = sequence;
    claim.expiresAt = options.expiresAt;
    return claim;
}

// The server's list and, for a signed release, its statement beside it; the statement last, so a
// client that reads the list in between fails its check and asks again.
void WriteServerList(const fs::path& dir, const std::string& list, const std::optional<SigningKey>& key,
                     const ReleaseClaim& claim) {
    WriteFileAtomic(dir / "ablist.txt", list);
    const fs::path signature = dir / kListSignatureFileName;
    if (key) {
        WriteFileAtomic(signature, SignList(*key, claim, list));
    } else {
        // Without a key no statement may stay beside the list, as it would vouch for another text.
        // A file that is not there is no error.
        std::error_code ec;
        fs::remove(signature, ec);
    }
}

// Writes the built release into a new release folder of hot-update folder `hot`, makes it the
// current one and prunes. The folder is made under a hidden name and renamed when complete, so neither
// the pointer nor a server ever sees a half-written release.
std::uint64_t PublishRelease(const fs::path& hot, const Source& source, const BuiltRelease& built,
                             const std::optional<SigningKey>& key, const PublishOptions& publish) {
    // Checked before anything is created, so a bad value leaves the folder untouched.
    if (publish.keep && *publish.keep < 1) throw std::runtime_error("--keep must be at least 1");
    fs::create_directories(hot);
    // Held until the function returns, so choosing the number, writing, switching and pruning form
    // one unit; otherwise two runs could choose the same number.
    const PublishLock lock(hot);
    const std::optional<std::uint64_t> requested = publish.statement.sequence;
    // A folder of the flat layout counts as the release its statement names.
    const std::uint64_t flat = CurrentSequence(hot);
    if (requested && *requested <= flat) {
        throw std::runtime_error("--sequence " + std::to_string(*requested) + ": " + hot.string() +
                                 " already holds release " + std::to_string(flat) +
                                 " (sequence numbers only grow; clients that installed it would refuse this one)");
    }
    // Lifts an automatic number above a flat release: with flat at 7 and 3 proposed by the
    // folders, the result is 8. A requested number is already above flat, so flat + 1 cannot
    // exceed it.
    const std::uint64_t sequence = std::max(ChooseReleaseSequence(hot, requested), flat + 1);
    const fs::path folder = hot / ReleaseFolderName(sequence);
    // Lies beside the final folder, so the rename below stays within one file system and only
    // changes the name.
    const fs::path staging = hot / ("." + ReleaseFolderName(sequence) + ".partial");
    RemoveIfPresent(staging);  // what a run that was stopped left
    try {
        fs::create_directories(staging);
        for (const ListedFile& f : built.files) WriteFile(staging / f.DownloadName(), f.data);
        WriteServerList(staging, ListText(built, false), key, StatementClaim(source, sequence, publish.statement));
        SyncReleaseFolder(staging);
        // Renaming onto a folder that has content fails, so a release that is already there is not
        // overwritten.
        fs::rename(staging, folder);
        SyncReleaseFolder(hot);
    } catch (...) {
        // The error code is ignored so that a failed clean-up does not hide the original
        // exception. Once the rename has happened, nothing is left under this name to remove.
        std::error_code ec;
        fs::remove_all(staging, ec);
        throw;
    }
    // Comes after the folder is complete under its final name; if it fails, the new folder exists
    // but the pointer was not moved by a half-done run. Pruning follows, so it already sees the
    // new release as the current one.
    SwitchCurrentRelease(hot, sequence);
    if (publish.keep) PruneReleases(hot, *publish.keep);
    return sequence;
}

}  // namespace

std::string ListedFile::DownloadName() const {
    // The digest in the name gives each build of an "apk" its own download name; other files keep
    // theirs from release to release. Only these two spellings of the extension count.
    if (ext == "apk" || ext == "APK") return name + "_" + digest + "." + ext;
    return name + "." + ext;
}

std::string ListedFile::ArchiveName() const {
    // The module's two files take the ".ab" ending inside the archives, which is why BuildBundles
    // reserves names containing "hotfix".
    if (name == "hotfix" && ext == "dll") return "hotfix.ab";
    if (name == "hotfix" && ext == "pdb") return "hotfixpdb.ab";
    return LowerAscii(name + "." + ext);
}

// One line of the list without its line break, for example "main|DIGEST|1.5|ab", where DIGEST
// stands for the 40 digits.
std::string ListedFile::ListLine() const { return name + "|" + digest + "|" + sizeMb + "|" + ext; }

// Builds in memory only: nothing is written, and no signing key is needed.
BuiltRelease BuildRelease(const fs::path& source, const std::optional<fs::path>& nativeModule) {
    return Build(LoadSource(fs::weakly_canonical(source)), nativeModule);
}

namespace {
// Declared ahead because PackRelease calls it before its definition below.
void WriteReleaseInto(const fs::path& out, const Source& source, const BuiltRelease& built,
                      const ReleaseOptions& options, const std::string& serverUrl, std::uint64_t sequence);
}  // namespace

void PackRelease(const ReleaseOptions& options) {
    const Source source = LoadSource(fs::weakly_canonical(options.source));
    // Sources are loaded and built before the output folder is touched, so a fault in them changes
    // nothing on disk.
    const BuiltRelease built = Build(source, options.nativeModule);
    const std::string serverUrl = options.serverUrl
                                      ? CheckedServerUrl(*options.serverUrl)
                                      : source.release.value("defaultServerUrl", std::string("http://127.0.0.1:8080"));

    // Everything is written into a staging folder inside OUT and moved into place only when complete, so
    // a failed run leaves the previous output as it was (or no output at all), never a half-made one.
    // The release follows the one the output holds, so clients that installed that one take this one.
    // Its own number is taken too: other bytes under a release folder's name would meet what clients
    // and caches already hold of that folder.
    const std::uint64_t published = PublishedSequence(options.out / "hotupdate");
    if (options.statement.sequence && *options.statement.sequence <= published) {
        throw std::runtime_error("--sequence " + std::to_string(*options.statement.sequence) +
                                 " is not above the sequence " + std::to_string(published) + " of the release in " +
                                 (options.out / "hotupdate").string() +
                                 " (a release folder is never rewritten; clients that installed a later one would refuse it)");
    }
    // An empty output starts with 1, and one whose newest release is 12 continues with 13. The
    // number is fixed here because the staging folder that gets written holds no earlier release
    // to count from.
    const std::uint64_t sequence = options.statement.sequence.value_or(published + 1);
    // Has to be recorded now, since writing the staging folder creates the output folder as well.
    const bool outExisted = fs::exists(options.out);
    const fs::path staging = options.out / ".partial";
    RemoveIfPresent(staging);
    try {
        WriteReleaseInto(staging, source, built, options, serverUrl, sequence);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(staging, ec);
        // Unlike remove_all, remove deletes a folder only when it is empty, so files someone else
        // put there meanwhile survive.
        if (!outExisted) fs::remove(options.out, ec);  // only when empty
        throw;
    }
    for (const char* part : {"package", "hotupdate", "devserver.json"}) {
        // A rename cannot replace a folder that has content, so the old part goes first. For
        // "hotupdate" this drops the earlier releases, which is why their sequence was read
        // beforehand.
        RemoveIfPresent(options.out / part);
        fs::rename(staging / part, options.out / part);
    }
    RemoveIfPresent(staging);
}

namespace {

void WriteReleaseInto(const fs::path& out, const Source& source, const BuiltRelease& built,
                      const ReleaseOptions& options, const std::string& serverUrl, std::uint64_t sequence) {
    const Json& r = source.release;
    const fs::path package = out / "package";
    const fs::path hotupdate = out / "hotupdate";

    // The first three keys are required; a missing product name falls back to the package id.
    const Json app = {{"packageId", r.at("packageId")},
                      {"versionName", r.at("versionName")},
                      {"buildCode", r.at("buildCode")},
                      {"productName", r.value("productName", r.at("packageId").get<std::string>())}};
    WriteFile(package / "app.json", Pretty(app));
    Json settings = source.tree.count("build-settings.json") ? ReadJsonFile(TreeFile(source, "build-settings.json"))
                                                             : Json::object();
    // Must run before the settings are written at the end of this block, because it may fill in
    // the public key that the package has to trust.
    const std::optional<SigningKey> key = ReleaseSigningKey(source, options.signingKey, &settings);
    if (options.nativeModule) settings["nativeModuleEntry"] = true;
    Substitute(settings, serverUrl);
    WriteFile(package / "build-settings.json", Pretty(settings));

    const fs::path streaming = package / "StreamingAssets";
    std::string config = source.tree.count("config.txt") ? ReadFile(TreeFile(source, "config.txt")) : std::string();
    // Only an address from the command line overrides the file; the release's default leaves
    // "config.txt" as the source has it.
    if (options.serverUrl) config = WithFixedUrl(config, serverUrl);
    WriteFile(streaming / "config.txt", config);
    // The package lists just the files it carries; the server's list, written by PublishRelease,
    // names the others too.
    WriteFile(streaming / "ablist.txt", ListText(built, true));

    std::vector<ZipEntry> startup;
    std::vector<ZipEntry> shipped;
    for (const ListedFile& f : built.files) {
        if (!f.shipped) continue;
        // Start-up bundles go into both archives: "abs1.zip" holds every shipped file, and
        // "abs0.zip" repeats the few needed first.
        shipped.push_back({f.ArchiveName(), f.data});
        for (const char* name : kStartupBundles) {
            if (f.ext == "ab" && f.name == LowerAscii(name)) startup.push_back({f.ArchiveName(), f.data});
        }
    }
    WriteZip(streaming / "abs0.zip", startup);
    WriteZip(streaming / "abs1.zip", shipped);

    Json cfg = ReadJsonFile(TreeFile(source, "cfg.json"));
    // Marks only the package's copy. DevServerSettings reads "cfg.json" from the source again and
    // does not see this change.
    if (options.testBuild && cfg.contains("gameSrevers") && cfg["gameSrevers"].is_array()) {
        for (Json& entry : cfg["gameSrevers"]) {
            if (entry.is_object()) entry["IS_TEST_APP"] = true;
        }
    }
    WriteFile(package / "records" / "cfg.json", Pretty(cfg));
    if (source.tree.count("localrs.json")) {
        WriteFile(package / "records" / "localrs.json", Pretty(ReadJsonFile(TreeFile(source, "localrs.json"))));
    }
    for (const auto& [rel, path] : source.tree) {
        // The relative path keeps its "configs/" prefix, so "configs/a.txt" lands in
        // "texts/configs/a.txt".
        if (rel.rfind("configs/", 0) == 0) WriteFile(package / "texts" / rel, ReadFile(path));
    }

    // The number is passed explicitly because this folder is new and would otherwise start
    // counting afresh. No "keep" is given, so nothing is pruned.
    PublishRelease(hotupdate, source, built, key, {{sequence, options.statement.expiresAt}});

    WriteFile(out / "devserver.json", Pretty(DevServerSettings(source)));
}

}  // namespace

// Publishes into an existing hot-update folder without making a package. Since no package settings
// are written, the server address plays no part here.
std::uint64_t WriteHotUpdate(const fs::path& sourceDir, const fs::path& dir, const std::optional<fs::path>& signingKey,
                             const PublishOptions& publish) {
    const Source source = LoadSource(fs::weakly_canonical(sourceDir));
    const BuiltRelease built = Build(source);
    // Read only so that the key can be checked against those the package trusts; a key filled in
    // by ReleaseSigningKey stays in this copy and is not saved.
    Json settings = source.tree.count("build-settings.json") ? ReadJsonFile(TreeFile(source, "build-settings.json"))
                                                             : Json::object();
    const std::optional<SigningKey> key = ReleaseSigningKey(source, signingKey, &settings);
    return PublishRelease(dir, source, built, key, publish);
}

}  // namespace Redizad::Pack
