#include "shell/net/HttpCertificateHandler.h"

namespace Redizad::NetWork {

bool HttpCertificateHandler::ValidateCertificate(std::span<const std::byte> certificateData) const {
    // A DER certificate is an ASN.1 SEQUENCE (tag 0x30) with a length; anything else is not one.
    return certificateData.size() > 2 && certificateData[0] == std::byte{0x30};
}

}  // namespace Redizad::NetWork
