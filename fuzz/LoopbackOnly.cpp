// Keeps every fuzz binary on this machine: a connection, a datagram or a name look-up may only reach
// the loopback addresses, whatever address a fuzz input spells (a URL field of a component, a module
// calling the WebSocket client or the HTTP client). The shell's own libraries call these through the
// dynamic linker, so the definitions here take their place; anything else fails as unreachable
// ("Network is unreachable", or an unknown name) at once, with no packet sent.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool Loopback(const sockaddr* address, socklen_t length) {
    if (!address) return true;  // a connected socket's own peer, already checked at connect
    switch (address->sa_family) {
        case AF_UNIX: return true;
        case AF_INET: {
            if (length < static_cast<socklen_t>(sizeof(sockaddr_in))) return false;
            sockaddr_in in;
            std::memcpy(&in, address, sizeof in);
            return (ntohl(in.sin_addr.s_addr) >> 24) == 127;
        }
        case AF_INET6: {
            if (length < static_cast<socklen_t>(sizeof(sockaddr_in6))) return false;
            sockaddr_in6 in6;
            std::memcpy(&in6, address, sizeof in6);
            if (IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr)) return true;
            // ::ffff:127.x.y.z
            return IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && in6.sin6_addr.s6_addr[12] == 127;
        }
        case AF_UNSPEC: return true;  // dissolves a datagram socket's association
        default: return false;
    }
}

// Numeric addresses (checked again at connect) and "localhost" are the only names resolved.
bool ResolvableHere(const char* node) {
    if (!node) return true;
    if (std::strcmp(node, "localhost") == 0) return true;
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, node, buffer) == 1 || inet_pton(AF_INET6, node, buffer) == 1;
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    if (!Loopback(address, length)) {
        errno = ENETUNREACH;
        return -1;
    }
    return static_cast<int>(syscall(SYS_connect, fd, address, length));
}

extern "C" ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* address, socklen_t length) {
    if (!Loopback(address, length)) {
        errno = ENETUNREACH;
        return -1;
    }
    return syscall(SYS_sendto, fd, data, size, flags, address, length);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    if (message && !Loopback(static_cast<const sockaddr*>(message->msg_name), message->msg_namelen)) {
        errno = ENETUNREACH;
        return -1;
    }
    return syscall(SYS_sendmsg, fd, message, flags);
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (!ResolvableHere(node) || !real) return EAI_NONAME;
    return real(node, service, hints, result);
}
