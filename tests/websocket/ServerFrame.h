#pragma once
// WebSocket frames as a server sends them (unmasked), for test peers and benchmarks that write the
// wire bytes themselves.
#include <string>
#include <string_view>

namespace rztest {

// One frame: FIN flag, opcode (1 text, 2 binary, 0 continuation, 8 close, 9 ping), payload.
inline std::string ServerFrame(bool fin, int opcode, std::string_view payload) {
    std::string out;
    out += static_cast<char>((fin ? 0x80 : 0) | opcode);
    const std::size_t n = payload.size();
    if (n < 126) {
        out += static_cast<char>(n);
    } else if (n < 65536) {
        out += '\x7e';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xff);
    } else {
        out += '\x7f';
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xff);
    }
    out.append(payload);
    return out;
}

}  // namespace rztest
