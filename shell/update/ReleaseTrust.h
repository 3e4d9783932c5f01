#pragma once
// What the package trusts, from its build settings: the publisher's key that every server resource list
// must be signed with (or the mark of an unsigned development release), and which server addresses may
// be asked at all. Stateless; read on every use, so tests and restarts see the current settings.
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace Redizad {

class ReleaseTrust final {
public:
    // False only for a build marked as an unsigned development release; its lists are taken unchecked.
    static bool RequiresListSignature();
    // Succeeds when `signatureText` (the served "ablist.txt.sig") proves `list` comes from the key the
    // package carries. Fails, with the reason, for a missing or malformed key in the build settings too.
    static platform::Status<> TryCheckList(std::string_view list, std::string_view signatureText);
    // A game-server or hot-update address that came from the package or a server: https:// always,
    // http:// only outside release builds, nothing else (file:// above all). The error names the rule.
    static platform::Status<> TryCheckServerUrl(std::string_view url);
};

}  // namespace Redizad
