#pragma once
// One-line texts for failed requests and responses, for the warning log and the request analyzer.
#include <string>
#include <string_view>

namespace Redizad::NetWork {

class HTTPHelper final {
public:
    // "result={0}, error={1}": the request's final state as the HTTP client names it, and the
    // exception's message + "\n" + its stack trace when there is one, otherwise "No Exception".
    static std::string ToRequestErrorString(std::string_view result, std::string_view exceptionMessage = {},
                                            std::string_view stackTrace = {});
    // "Request Successfully, but server error. Status Code: {0}-{1}, Text: {2}".
    static std::string ToHTTPResponseErrorString(long statusCode, std::string_view statusMessage,
                                                 std::string_view text);
    // The standard reason phrase of a status code ("Not Found"), empty for unknown codes.
    static std::string_view ReasonPhrase(long statusCode);
};

}  // namespace Redizad::NetWork
