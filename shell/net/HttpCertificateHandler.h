#pragma once
// The certificate check attached to the shell's web requests. The HTTP client has already verified the
// server's chain against the system's trusted authorities and the host name before it asks; this check
// can only refuse, never turn a failed verification into a success.
#include <cstddef>
#include <span>

namespace Redizad::NetWork {

class HttpCertificateHandler {
public:
    virtual ~HttpCertificateHandler() = default;
    // True when the connection may proceed: a certificate that passed the standard checks, given as
    // DER. An empty or non-DER certificate is refused.
    virtual bool ValidateCertificate(std::span<const std::byte> certificateData) const;
};

}  // namespace Redizad::NetWork
