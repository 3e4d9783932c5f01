// redizad-pack: the release tooling. Packs a release source folder into the app package, the
// hot-update server folder and the development server's settings.
#include "Release.h"
#include "ReleaseFolders.h"
#include "Signing.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>

namespace {
// Wrong usage gets its own code, so a calling script can tell it from a release that failed while
// being written, which ends with 1.
constexpr int kExitUsage = 64;  // a command line that does not fit (sysexits' EX_USAGE)

// What the signed release statement says, as `release` and `hotupdate` take it.
struct StatementArgs {
    // The range check on --sequence starts at 1, so 0 can't come from the command line:
    // "--sequence 0" is a parse error, not a request for the default.
    std::uint64_t sequence = 0;  // 0: not given
    std::string expires;

    // Binds the options to this object's own fields, so the object must stay in place until
    // parsing is done. main attaches one object to both release and hotupdate; that works because
    // a run takes a single subcommand.
    void AddTo(CLI::App* sub) {
        sub->add_option("--sequence", sequence,
                        "release sequence in the signed statement; clients refuse a lower one than they installed "
                        "(default: one more than the newest release in the target hot-update folder, or 1)")
            ->check(CLI::Range(std::uint64_t{1}, Redizad::Pack::kMaxReleaseSequence));
        sub->add_option("--expires", expires,
                        "time from which clients refuse the statement: UTC YYYY-MM-DDTHH:MM:SSZ, or a date YYYY-MM-DD "
                        "(its start, UTC); default: never");
    }
    // Call after parsing. Turns the "not given" markers, 0 and the empty string, into fields left
    // unset. An exception from ParseExpiry reaches main's second try block, so a date it rejects
    // exits with 1 rather than with the usage code.
    Redizad::Pack::StatementOptions Options() const {
        Redizad::Pack::StatementOptions options;
        if (sequence != 0) options.sequence = sequence;
        if (!expires.empty()) {
            options.expiresAt = Redizad::Pack::ParseExpiry(expires);
            const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
            // The expiry is the first second of refusal, so equality counts as passed: at clock
            // 1000 an expiry of 1000 warns and 1001 does not. It is only a warning, and the
            // release is still written.
            if (*options.expiresAt <= now) {
                std::fprintf(stderr, "redizad-pack: warning: --expires %s has passed; every client whose clock is right refuses this release\n",
                             expires.c_str());
            }
        }
        return options;
    }
};
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"redizad-pack: writes the app package and the hot-update folder of a release"};
    // Exactly one subcommand must be given, so one branch of the dispatch further down runs.
    app.require_subcommand(1);
    // Subcommands copy these defaults when they are created, so this has to come before the first
    // add_subcommand.
    app.option_defaults()->always_capture_default();

    std::string source;
    std::string out;
    std::string serverUrl;
    // Shared by release and hotupdate; whichever one is parsed fills it.
    std::string signingKey;
    CLI::App* release = app.add_subcommand(
        "release",
        "Pack SRC into OUT/package (the app package), OUT/hotupdate (the hot-update server folder) and "
        "OUT/devserver.json (matching redizad-devserver settings)");
    release->add_option("SRC", source, "release source folder (with release.json)")->required();
    release->add_option("--out", out, "output folder")->required();
    release->add_option("--server-url", serverUrl,
                        "game-server base URL, written as the \"fixedurl\" line of config.txt");
    release->add_option("--signing-key", signingKey,
                        "signing key file for the server's resource list (default: release.json \"signingKey\")");
    std::string nativeModule;
    release->add_option("--native-module", nativeModule,
                        "ship this shared library as the module hotfix.dll (entered by reflection) instead of the Lua module");

    StatementArgs statement;
    statement.AddTo(release);

    bool testBuild = false;
    release->add_flag("--test-build", testBuild,
                      "pack a test build: IS_TEST_APP set in every game-server entry of the package's cfg record");

    std::string hotSource;
    std::string into;
    CLI::App* hotupdate = app.add_subcommand(
        "hotupdate", "Publish the release at SRC in a hot-update folder: written whole into a new release folder "
                     "HOT/SEQ/, then HOT/current switched to it; older release folders stay until pruned");
    hotupdate->add_option("SRC", hotSource, "release source folder (with release.json)")->required();
    hotupdate->add_option("--into", into, "hot-update folder to publish in (made when missing)")->required();
    hotupdate->add_option("--signing-key", signingKey,
                          "signing key file for the resource list (default: release.json \"signingKey\")");
    statement.AddTo(hotupdate);
    // Without --keep this stays empty, which WriteHotUpdate can tell from a number. The range
    // check bars 0.
    std::optional<std::size_t> keep;
    hotupdate->add_option("--keep", keep, "after the switch, remove release folders beyond the newest N (never the current one)")
        ->check(CLI::Range(std::size_t{1}, std::numeric_limits<std::size_t>::max()));

    std::string keyFile;
    CLI::App* keygen = app.add_subcommand(
        "keygen", "Make a new release signing key pair in FILE (never overwritten); prints its public key for "
                  "the build settings' trusted keys (\"releasePublicKeys\")");
    keygen->add_option("FILE", keyFile, "key file to create")->required();

    app.footer("Each subcommand's own options: redizad-pack release --help, redizad-pack hotupdate --help, "
               "redizad-pack keygen --help.");

    // CLI11 reads an unknown word as a missing subcommand; name it instead.
    const auto known = [&](const char* word) {
        // Passing an empty filter returns every registered subcommand. The overload without
        // arguments returns only the parsed ones, and nothing has been parsed yet here.
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == word) return true;
        }
        return false;
    };
    // Only the first argument is looked at. Options such as --help, and an empty command line, go
    // on to CLI11.
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        std::fprintf(stderr, "redizad-pack: unknown subcommand \"%s\" (release, hotupdate, keygen; see --help)\n", argv[1]);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help by throwing, with code 0. exit() prints the help or the error;
        // 0 is kept and every other code becomes 64.
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }
    try {
        // A subcommand converts to true once it has been parsed.
        if (*release) {
            Redizad::Pack::ReleaseOptions options;
            options.source = source;
            options.out = out;
            // Options left out, or given as an empty string, keep what ReleaseOptions starts with.
            if (!serverUrl.empty()) options.serverUrl = serverUrl;
            if (!signingKey.empty()) options.signingKey = signingKey;
            if (!nativeModule.empty()) options.nativeModule = nativeModule;
            options.testBuild = testBuild;
            options.statement = statement.Options();
            Redizad::Pack::PackRelease(options);
            std::printf("packed %s into %s\n", source.c_str(), out.c_str());
        } else if (*hotupdate) {
            // The returned sequence is needed for the message, since without --sequence the number
            // is not known here beforehand.
            const std::uint64_t written = Redizad::Pack::WriteHotUpdate(
                hotSource, into, signingKey.empty() ? std::nullopt : std::optional<std::filesystem::path>(signingKey),
                {statement.Options(), keep});
            std::printf("wrote %s into %s as release %llu (now current)\n", hotSource.c_str(),
                        (std::filesystem::path(into) / Redizad::Pack::ReleaseFolderName(written)).c_str(),
                        static_cast<unsigned long long>(written));
        } else if (*keygen) {
            const auto key = Redizad::Pack::WriteNewSigningKey(keyFile);
            // Only the public half is printed, laid out as a settings line ready to paste.
            std::printf("wrote %s\n\"releasePublicKeys\": [\"%s\"]\n", keyFile.c_str(), key.PublicKeyHex().c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "redizad-pack: %s\n", e.what());
        return 1;
    }
    return 0;
}
