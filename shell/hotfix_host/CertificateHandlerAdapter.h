#pragma once
// Lets a module class stand in for the shell's per-request certificate check: the wrapper forwards
// ValidateCertificate(bytes) to the module method of that name (the certificate's DER bytes as a text,
// a boolean back) and runs the base check when the class has none. Like the base check it can only
// refuse: the HTTP client has already verified the chain. A failing module method refuses.
#include <memory>

#include "shell/hotfix_host/ModuleOverride.h"
#include "shell/hotfix_host/ModuleRuntime.h"
#include "shell/net/HttpCertificateHandler.h"

namespace Redizad {

class CertificateHandlerAdapter final {
public:
    class Adaptor final : public NetWork::HttpCertificateHandler {
    public:
        Adaptor(std::weak_ptr<ModuleRuntime> appdomain, interp::Ref instance);
        bool ValidateCertificate(std::span<const std::byte> certificateData) const override;
        // The module object's own text form when its class defines one, else "CertificateHandler".
        std::string ToString() const;

    private:
        ModuleOverride validate{"ValidateCertificate"};
    };
};

}  // namespace Redizad
