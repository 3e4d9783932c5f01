/*
 * Builds the message texts for two kinds of failure, a request that ended without a usable
 * response and a response with an error status, and maps status codes to their phrases. The
 * functions keep no state and can be called in any order.
 */
#include "shell/update/HTTPHelper.h"

#include "platform/engine/Log.h"

namespace Redizad::NetWork {

std::string HTTPHelper::ToRequestErrorString(std::string_view result, std::string_view exceptionMessage,
                                             std::string_view stackTrace) {
    std::string error;
    // Either part alone is enough to count as an exception; the line break between them stays even
    // when one is empty.
    if (exceptionMessage.empty() && stackTrace.empty()) {
        error = "No Exception";
    } else {
        error = std::string(exceptionMessage) + "\n" + std::string(stackTrace);
    }
    return platform::Log::Format("result={0}, error={1}", result, error);
}

std::string HTTPHelper::ToHTTPResponseErrorString(long statusCode, std::string_view statusMessage,
                                                  std::string_view text) {
    return platform::Log::Format("Request Successfully, but server error. Status Code: {0}-{1}, Text: {2}",
                                 statusCode, statusMessage, text);
}

std::string_view HTTPHelper::ReasonPhrase(long statusCode) {
    // The views point at string literals, so they stay valid for the whole run. An unlisted code
    // such as 418 gives an empty phrase, which ToHTTPResponseErrorString would show as "418-".
    switch (statusCode) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

}  // namespace Redizad::NetWork
