#include "platform/vendor/CallRecorder.h"

#include <algorithm>

namespace platform {

std::vector<VendorCall> CallRecorder::CallsTo(const std::string& method) const {
    std::vector<VendorCall> out;
    for (const auto& c : calls) {
        if (c.method == method) out.push_back(c);
    }
    return out;
}

int CallRecorder::CountOf(const std::string& method) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const VendorCall& c) { return c.method == method; }));
}

std::vector<std::string> CallRecorder::Methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.method);
    return out;
}

}  // namespace platform
