#pragma once
// Learns the device's public IPv4 and IPv6 addresses from two IP echo services and keeps them for the
// module (IPv4v6 = IPv4 + "," + IPv6). One lookup per family; failures share a budget of ten retries,
// each family's spaced by its own RequestRetry (the first at once, then 0.5 s doubling to 30 s). An
// answer is stored only when its "ip" parses as an address of the family (the dual-stack service may
// answer with an IPv4 address, which is kept as it is); an answer longer than kMaxAnswerBytes fails.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "shell/net/RequestRetry.h"

namespace Redizad {

class ClientIPs : public platform::Component {
public:
    static constexpr int maxRequestTimes = 10;
    // An echo answer is a small JSON object; anything longer ends its request as a failure.
    static constexpr std::uint64_t kMaxAnswerBytes = 4096;
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::string IPv4;
        std::string IPv6;
        std::string IPv4v6 = ",";
        int requestTimes = maxRequestTimes;
        std::string ipv4Url;
        std::string ipv6Url;
        NetWork::RequestRetry ipv4Retry;
        NetWork::RequestRetry ipv6Retry;
    };
    static State state;
    static inline std::string& IPv4 = state.IPv4;
    static inline std::string& IPv6 = state.IPv6;
    static inline std::string& IPv4v6 = state.IPv4v6;
    static inline int& requestTimes = state.requestTimes;

    // The echo endpoints: build settings, set at boot; a family without one is not looked up.
    static inline std::string& ipv4Url = state.ipv4Url;
    static inline std::string& ipv6Url = state.ipv6Url;

    // Adds a scene object "ClientIPs" carrying this component.
    static void Initialize();
    static bool IsIPv4(std::string_view text);
    static bool IsIPv6(std::string_view text);
    static void ResetForTests();

    void OnStart() override;

private:
    platform::FrameTask Lookup(bool v6, double delay);
    // Why an answer that came with a success status is not stored, or empty when it was.
    static std::string TryStore(bool v6, const std::string& body);
};

inline ClientIPs::State ClientIPs::state;

}  // namespace Redizad
