/*
 * Sends a certificate check to the module object's own method when there is one, otherwise to the
 * base class.
 */
#include "shell/hotfix_host/CertificateHandlerAdapter.h"

#include <string>

namespace Redizad {

CertificateHandlerAdapter::Adaptor::Adaptor(std::weak_ptr<ModuleRuntime> d, interp::Ref i) {
    validate.Attach(std::move(d), std::move(i));
}

bool CertificateHandlerAdapter::Adaptor::ValidateCertificate(std::span<const std::byte> certificateData) const {
    if (auto found = validate.Find()) {
        // Built with an explicit length, because the data may contain zero bytes.
        const std::string bytes(reinterpret_cast<const char*>(certificateData.data()), certificateData.size());
        auto answer = found.runtime->Call(*found.method, {interp::Value(validate.Instance()), interp::Value(bytes)},
                                          "CertificateHandlerAdapter: ValidateCertificate failed");
        // A failed call or an answer that is not a boolean counts as false.
        return answer && answer->AsBool().value_or(false);
    }
    return NetWork::HttpCertificateHandler::ValidateCertificate(certificateData);
}

std::string CertificateHandlerAdapter::Adaptor::ToString() const { return validate.Describe("CertificateHandler"); }

}  // namespace Redizad
