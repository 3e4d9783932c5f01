/*
 * Moves a finished download from its temporary file, or from memory, to its final path, and offers
 * header lookup and file URL encoding beside that. A commit flushes first unless the caller chose
 * the unflushed variant, then renames; a held body goes through PlaceHeldBody instead.
 * temporaryFile and bodyHeld record what still waits: a successful commit clears them, so a second
 * one is refused, and the destructor deletes a file still named there.
 */
#include "platform/http/WebRequest.h"

#include <cctype>
#include <utility>

#include "platform/files/AtomicFile.h"

namespace platform {

std::string_view ToString(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::InProgress: return "InProgress";
        case WebRequestResult::Success: return "Success";
        case WebRequestResult::ConnectionError: return "ConnectionError";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        case WebRequestResult::DataProcessingError: return "DataProcessingError";
        case WebRequestResult::Timeout: return "Timeout";
        case WebRequestResult::Aborted: return "Aborted";
    }
    return "Unknown";
}

WebRequest::~WebRequest() {
    std::error_code ignored;
    // An empty path means the file was committed or never made. Code that wants a partial file to
    // outlive the request must clear this member first.
    if (!temporaryFile.empty()) {
        // The state first: a file without its state is never continued.
        if (!resumeStateFile.empty()) std::filesystem::remove(resumeStateFile, ignored);
        std::filesystem::remove(temporaryFile, ignored);
    }
}

std::optional<std::string> WebRequest::ResponseHeader(std::string_view name) const {
    for (const auto& [key, value] : responseHeaders) {
        // Equal lengths keep name[i] in range below and stop a mere prefix from matching.
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return value;
    }
    return std::nullopt;
}

Status<> WebRequest::TryFlushDownload() {
    if (state != WebRequestResult::Success || downloadPath.empty())
        return Error{"http: nothing to commit for " + url};
    // A held body has no file to flush yet, so this reports success and a batch can flush its
    // requests without telling them apart.
    if (bodyHeld) return {};
    if (temporaryFile.empty()) return Error{"http: download of " + url + " was already committed"};
    if (temporaryFileFlushed) return {};
    if (auto flushed = TryFlushFile(temporaryFile); !flushed) return Error{"http: " + flushed.error().message};
    // Set only after a successful flush, so a failed one can be tried again.
    temporaryFileFlushed = true;
    return {};
}

Status<> WebRequest::TryCommitDownload() {
    // Durable before it is in place: a record written after the commit never names bytes a power loss
    // could take back.
    if (bodyHeld) return PlaceHeldBody(true);
    if (auto flushed = TryFlushDownload(); !flushed) return flushed;
    return TryCommitDownloadUnflushed();
}

Status<> WebRequest::TryCommitDownloadUnflushed() {
    if (state != WebRequestResult::Success || downloadPath.empty())
        return Error{"http: nothing to commit for " + url};
    if (bodyHeld) return PlaceHeldBody(false);
    if (temporaryFile.empty()) return Error{"http: download of " + url + " was already committed"};
    std::error_code ec;
    // On failure temporaryFile stays set, so the commit can be repeated or the destructor removes
    // the file.
    std::filesystem::rename(temporaryFile, downloadPath, ec);
    if (ec) return Error{"http: cannot move download to " + downloadPath.string() + ": " + ec.message()};
    temporaryFile.clear();
    // Nothing is left to continue; a state left behind by a failure here names no file and is replaced
    // by the next download.
    if (!resumeStateFile.empty()) std::filesystem::remove(resumeStateFile, ec);
    // Released after the side file is gone: with the lock free earlier, another request could
    // write a new state that the removal above would then delete.
    resumeLock.Reset();
    return {};
}

Status<> WebRequest::PlaceHeldBody(bool flush) {
    // Once only, like the commit of a file: a failed attempt drops the body too.
    bodyHeld = false;
    // Moving the body into a local frees its memory on each return path and leaves Body() empty.
    const std::string held = std::exchange(body, {});
    auto writer = AtomicFileWriter::TryOpen(downloadPath);
    if (!writer) return Error{"http: " + writer.error().message};
    if (auto written = writer->TryWrite(held); !written) return Error{"http: " + written.error().message};
    auto placed = flush ? writer->TryCommit() : writer->TryCommitUnflushed(AtomicFileWriter::Writeback::LeaveToFlush);
    if (!placed) return Error{"http: " + placed.error().message};
    return {};
}

std::string ToFileUrl(const std::filesystem::path& absolutePath) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolutePath.string()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The high four bits come first, so a space (0x20) becomes "%20". The unsigned loop
            // variable keeps both indices within 0 to 15 for bytes above 0x7F too.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace platform
