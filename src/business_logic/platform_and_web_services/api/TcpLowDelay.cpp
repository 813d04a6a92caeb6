/*
 * Walks the process's descriptor list in /proc/self/fd and sets TCP_NODELAY on the sockets whose
 * peer has the wanted port. tcpPeerPort sorts the descriptors, answering 0 for whatever is not a
 * connected IPv4 or IPv6 stream socket, and applyToConnectionsTo turns port 0 away so that these
 * cannot match.
 */
#include "business_logic/platform_and_web_services/api/TcpLowDelay.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

// The peer's port of a connected IPv4 or IPv6 stream socket; 0 otherwise.
quint16 tcpPeerPort(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return 0;
    int type = 0;
    socklen_t typeSize = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM) return 0;
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    // This fails for a socket with no peer, such as a listening one, which thereby gives 0.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) return 0;
    if (peer.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    if (peer.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    return 0;
}

}  // namespace

int TcpLowDelay::applyToConnectionsTo(quint16 peerPort) {
    if (peerPort == 0) return 0;
    DIR* const dir = opendir("/proc/self/fd");
    if (!dir) return 0;
    const int own = dirfd(dir);
    int turnedOn = 0;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which hold no number, and the descriptor that opendir itself uses
        // for this listing.
        if (end == entry->d_name || *end != '\0' || number < 0 || number == own) continue;
        const int fd = static_cast<int>(number);
        if (tcpPeerPort(fd) != peerPort) continue;
        int on = 0;
        socklen_t onSize = sizeof on;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &onSize) != 0 || on != 0) continue;
        on = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) ++turnedOn;
    }
    closedir(dir);
    return turnedOn;
}
