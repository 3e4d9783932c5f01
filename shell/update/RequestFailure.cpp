/*
 * Words request failures for the log and reports whether the device is offline. A ProtocolError is
 * described from the server's answer, any other state from the client's own result and message.
 */
#include "shell/update/RequestFailure.h"

#include "platform/engine/Engine.h"
#include "platform/http/WebRequest.h"
#include "shell/update/BriefText.h"
#include "shell/update/HTTPHelper.h"
#include "shell/update/UpgradeResponse.h"

namespace Redizad {

std::string RequestErrorText(const platform::WebRequest& request) {
    if (request.State() == platform::WebRequestResult::ProtocolError) {
        // A response without a status message gets the standard phrase for its code instead.
        const std::string reason = request.StatusMessage().empty()
                                       ? std::string(NetWork::HTTPHelper::ReasonPhrase(request.StatusCode()))
                                       : request.StatusMessage();
        // Masking comes before shortening because MaskSecrets has to parse the body as complete
        // JSON; a cut text would fail to parse and come back as it was.
        return NetWork::HTTPHelper::ToHTTPResponseErrorString(request.StatusCode(), reason,
                                                              BriefText(NetWork::MaskSecrets(request.Body())));
    }
    return NetWork::HTTPHelper::ToRequestErrorString(platform::ToString(request.State()), request.ErrorMessage());
}

bool NoNetwork() {
    return platform::Engine::Get().Reachability() == platform::NetworkReachability::NotReachable;
}

}  // namespace Redizad
