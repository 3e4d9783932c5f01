#pragma once
// The memory of a recording stand-in: every call it received, with its arguments as text, in order.
#include <string>
#include <vector>

namespace platform {

struct VendorCall {
    std::string method;
    std::vector<std::string> args;
};

class CallRecorder {
public:
    const std::vector<VendorCall>& Calls() const { return calls; }
    std::vector<VendorCall> CallsTo(const std::string& method) const;
    int CountOf(const std::string& method) const;
    // The method names in call order.
    std::vector<std::string> Methods() const;
    void ClearCalls() { calls.clear(); }

protected:
    void Record(std::string method, std::vector<std::string> args = {}) {
        calls.push_back({std::move(method), std::move(args)});
    }

private:
    std::vector<VendorCall> calls;
};

}  // namespace platform
