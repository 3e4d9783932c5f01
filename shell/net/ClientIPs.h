#pragma once
// Learns the device's public IPv4 and IPv6 addresses from two IP echo services and keeps them for the
// module (IPv4v6 = IPv4 + "," + IPv6). One lookup per family; failures share a budget of ten delayed
// retries (1 s, 2 s, ... 10 s). An answer is stored only when its "ip" parses as an address of the
// family (the dual-stack service may answer with an IPv4 address, which is kept as it is).
#include <string>
#include <string_view>

#include "platform/engine/Component.h"

namespace Redizad {

class ClientIPs : public platform::Component {
public:
    static constexpr int maxRequestTimes = 10;
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::string IPv4;
        std::string IPv6;
        std::string IPv4v6 = ",";
        int requestTimes = maxRequestTimes;
        std::string ipv4Url;
        std::string ipv6Url;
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
    platform::FrameTask Lookup(bool v6, float delay);
};

inline ClientIPs::State ClientIPs::state;

}  // namespace Redizad
