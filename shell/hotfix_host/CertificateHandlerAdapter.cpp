/*
 * Forwards a certificate check to a module object held by reference, with the runtime held weakly
 * so that the wrapper doesn't keep it alive. When the runtime or the object is gone, or the class
 * has no such method, the base check decides.
 */
#include "shell/hotfix_host/CertificateHandlerAdapter.h"

#include <string>

namespace Redizad {

CertificateHandlerAdapter::Adaptor::Adaptor(std::weak_ptr<ModuleRuntime> d, interp::Ref i)
    : appdomain(std::move(d)), instance(std::move(i)) {}

bool CertificateHandlerAdapter::Adaptor::ValidateCertificate(std::span<const std::byte> certificateData) const {
    std::shared_ptr<ModuleRuntime> rt = appdomain.lock();
    if (rt && rt->IsAlive() && instance.IsAlive()) {
        if (!looked) {
            // Set before the lookup, so a class without the method is also remembered and isn't
            // searched again for each certificate.
            looked = true;
            method = rt->Helper("method", {interp::Value(instance), interp::Value("ValidateCertificate")}).AsRef();
        }
        if (method) {
            const std::string bytes(reinterpret_cast<const char*>(certificateData.data()), certificateData.size());
            auto answer = rt->Call(*method, {interp::Value(instance), interp::Value(bytes)},
                                   "CertificateHandlerAdapter: ValidateCertificate failed");
            // A failed call and an answer that isn't a boolean both count as false.
            return answer && answer->AsBool().value_or(false);
        }
    }
    return NetWork::HttpCertificateHandler::ValidateCertificate(certificateData);
}

std::string CertificateHandlerAdapter::Adaptor::ToString() const {
    std::shared_ptr<ModuleRuntime> rt = appdomain.lock();
    if (!rt || !instance.IsAlive()) return "CertificateHandler";
    return rt->Helper("describe", {interp::Value(instance), interp::Value("CertificateHandler")})
        .AsText()
        .value_or("CertificateHandler");
}

}  // namespace Redizad
