#pragma once
// What the update pipeline says about a failed request, and when it waits for the network instead.
#include <string>

namespace platform {
class WebRequest;
}

namespace Redizad {

// The one-line text of a failed request for the warning log and the request analyzer: the server's
// status and a brief of its answer (credentials masked), or the client's result and error.
std::string RequestErrorText(const platform::WebRequest& request);

// True while the device reports no network: requests are not sent, the step waits and asks again.
bool NoNetwork();

}  // namespace Redizad
