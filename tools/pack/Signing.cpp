/*
 * Creates and loads the release signing key, signs resource lists with it, and reads back the
 * sequence of an existing statement. A key travels as JSON with both halves in hex:
 * WriteNewSigningKey produces that form and LoadSigningKey accepts it only after checking the
 * halves against each other. The cryptography and the statement format come from the platform and
 * shell helpers, whose error results are turned into exceptions here.
 */
#include "Signing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "FileUtil.h"
#include "platform/crypto/Sha1.h"
#include "shell/update/ListSignature.h"

namespace Redizad::Pack {

std::string SigningKey::PublicKeyHex() const { return platform::ToHex(publicKey, platform::HexCase::Lower); }

SigningKey WriteNewSigningKey(const std::filesystem::path& file) {
    const auto pair = platform::TryGenerateEd25519KeyPair();
    if (!pair) throw std::runtime_error(pair.error().message);
    SigningKey key{pair->privateKey, pair->publicKey};
    const nlohmann::json json = {
        {"_comment", "Release signing key of redizad-pack. Keep it secret and out of every package; the package "
                     "carries only publicKey (build-settings.json \"releasePublicKey\")."},
        {"algorithm", "ed25519"},
        {"privateKey", platform::ToHex(key.privateKey, platform::HexCase::Lower)},
        {"publicKey", key.PublicKeyHex()}};
    const std::string text = json.dump(2) + "\n";
    // A bare file name has an empty parent path, which create_directories can't make, so the
    // working directory stands in.
    std::filesystem::create_directories(file.parent_path().empty() ? "." : file.parent_path());
    // O_EXCL: an existing key is never overwritten; 0600: only the owner may read the secret.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
    // A short write counts as a failure too, since a truncated key file would be useless.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Closed whether or not the write succeeded; close can also report a write error that was
    // delayed until then.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) throw std::runtime_error("cannot write " + file.string());
    return key;
}

SigningKey LoadSigningKey(const std::filesystem::path& file) {
    const platform::Json json = ReadJsonFile(file);
    // A missing member or one that isn't a string reads as empty text, so a wrong file ends in the
    // messages below, which name it, rather than in a JSON type error.
    const auto text = [&](const char* member) {
        const auto it = json.find(member);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (text("algorithm") != "ed25519") throw std::runtime_error(file.string() + ": not an ed25519 signing key");
    const auto privateKey = platform::FromHex<32>(text("privateKey"));
    const auto publicKey = platform::FromHex<32>(text("publicKey"));
    if (!privateKey || !publicKey) {
        throw std::runtime_error(file.string() + ": privateKey and publicKey must be 64 hexadecimal digits each");
    }
    // Signing uses only the private half while the package carries the public one. A mismatched
    // pair would yield signatures that the published key can't verify, so it is caught at load
    // time.
    const auto derived = platform::TryEd25519PublicKeyOf(*privateKey);
    if (!derived || *derived != *publicKey) {
        throw std::runtime_error(file.string() + ": publicKey does not belong to privateKey");
    }
    return SigningKey{*privateKey, *publicKey};
}

std::string SignList(const SigningKey& key, const ReleaseClaim& claim, std::string_view list) {
    auto statement = TrySignReleaseStatement(key.privateKey, claim, list);
    if (!statement) throw std::runtime_error(statement.error().message);
    return std::move(*statement);
}

// Zero is free to mean "no sequence" because release numbers start at 1.
std::uint64_t CurrentSequence(const std::filesystem::path& hotUpdateFolder) {
    const std::filesystem::path file = hotUpdateFolder / kListSignatureFileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return 0;
    const std::string text = ReadFile(file);
    if (text.rfind("ed25519 ", 0) == 0) return 0;  // signed before statements carried a sequence
    const auto statement = TryParseReleaseStatement(text);
    if (!statement) {
        // Falling back to 0 here would hide a sequence already in use, so the caller is told to
        // name one explicitly.
        throw std::runtime_error(file.string() + ": " + statement.error().message +
                                 "; name the release sequence with --sequence");
    }
    return statement->claim.sequence;
}

std::int64_t ParseExpiry(const std::string& text) {
    // Ten characters is the length of a plain date: "2030-01-31" becomes "2030-01-31T00:00:00Z",
    // so the expiry falls at the start of that day. Other text of that length gets the same suffix
    // and is left to ParseUtcTime to judge.
    const auto time = ParseUtcTime(text.size() == 10 ? text + "T00:00:00Z" : text);
    if (!time) throw std::runtime_error("--expires " + text + " is not a UTC time YYYY-MM-DDTHH:MM:SSZ or a date YYYY-MM-DD");
    return *time;
}

}  // namespace Redizad::Pack
