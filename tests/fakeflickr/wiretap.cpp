/*
 * Relays loopback TCP connections to a target port and logs each complete HTTP request before
 * passing it on. Start binds the listener and launches an accept thread. Each accepted client gets
 * its own relay thread, which connects to the target, cuts the client's bytes into whole requests
 * by head and Content-Length, logs them, optionally rewrites them and sends them on, while server
 * bytes go back to the client unchanged. FLock guards the request log, the relay threads and the
 * open client sockets, which Stop shuts down to end the relays; the destructor calls Stop.
 */
#include "wiretap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may take only part of the buffer; MSG_NOSIGNAL turns a write to a closed peer
// into an error return instead of SIGPIPE, and an error or zero-byte send gives false.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The body length a request announces, 0 when it announces none.
size_t ContentLength(const std::string& head) {
    // Lowercased so the name matches in any case; it must follow a line break, so the request line
    // never matches, and 17 is the length of "\r\ncontent-length:", so strtoul starts at the value
    // and skips its leading spaces.
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

TWireTap::~TWireTap() {
    Stop();
}

bool TWireTap::Start(int port, int targetPort) {
    FTarget = targetPort;
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(FListen, 16) != 0) {
        ::close(FListen);
        FListen = -1;
        // No thread has started and FRunning is still false, so a later Stop does nothing.
        return false;
    }
    // With port 0 the kernel picks a free port; getsockname reads back the one actually bound.
    socklen_t length = sizeof addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &length);
    FPort = ntohs(addr.sin_port);
    FRunning = true;
    FAcceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void TWireTap::Stop() {
    // exchange lets only the first call do the work, so the destructor after an explicit Stop
    // returns at once.
    if (!FRunning.exchange(false)) {
        return;
    }
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    // Shutting the listener down makes the blocked accept fail; AcceptLoop then sees FRunning
    // false and returns, so this join ends.
    FAcceptThread.join();
    std::vector<TRelay> relays;
    {
        const std::lock_guard lock(FLock);
        // Shutting each open client socket down wakes its relay's recv; relays also recheck
        // FRunning at least every 200 ms through poll's timeout.
        for (int fd : FSockets) {
            ::shutdown(fd, SHUT_RDWR);
        }
        // Relays are joined outside the lock because each one takes FLock as it exits; joining
        // while holding it would wait forever.
        relays.swap(FRelays);
    }
    for (TRelay& r : relays) {
        r.Thread.join();
    }
}

void TWireTap::AcceptLoop() {
    while (FRunning) {
        const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (!FRunning) {
                return;
            }
            continue;
        }
        const std::lock_guard lock(FLock);
        // Finished relays are joined and dropped only here, when the next connection comes in.
        std::erase_if(FRelays, [](TRelay& r) {
            if (!*r.Done) {
                return false;
            }
            r.Thread.join();
            return true;
        });
        FSockets.push_back(client);
        // The flag is shared so the thread can set it while its TRelay entry moves within the
        // vector.
        auto done = std::make_shared<std::atomic<bool>>(false);
        FRelays.push_back({std::thread([this, client, done] {
                               Relay(client);
                               *done = true;
                           }),
                           done});
    }
}

std::vector<std::string> TWireTap::TakeRequests(std::string& buffer) {
    std::vector<std::string> whole;
    for (;;) {
        const size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return whole;
        }
        // Example: "\r\n\r\n" found at index 100 with Content-Length 5 gives total 109; with only
        // 108 bytes buffered, the request waits for more data.
        const size_t total = headEnd + 4 + ContentLength(buffer.substr(0, headEnd + 2));
        if (buffer.size() < total) {
            return whole;
        }
        whole.push_back(buffer.substr(0, total));
        buffer.erase(0, total);
        const std::lock_guard lock(FLock);
        FRequests.push_back(whole.back());
    }
}

void TWireTap::Relay(int client) {
    // When the target refuses, server is -1, the loop never runs and the client is just closed.
    const int server = ConnectTo(FTarget);
    std::string pending;
    char chunk[65536];
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (server >= 0 && FRunning) {
        if (::poll(fds, 2, 200) < 0) {
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            pending.append(chunk, static_cast<size_t>(n));
            // Whole requests only, each logged before the server sees any of it.
            bool sent = true;
            for (const std::string& request : TakeRequests(pending)) {
                // Rewrite gets the text already logged and only its result goes out, so the log
                // keeps the bytes as received; after one failed send, the remaining requests of
                // this batch are not sent.
                const std::string out = Rewrite ? Rewrite(request) : request;
                sent = sent && SendAll(server, out.data(), out.size());
            }
            if (!sent) {
                break;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(server, chunk, sizeof chunk, 0);
            if (n <= 0 || !SendAll(client, chunk, static_cast<size_t>(n))) {
                break;
            }
        }
    }
    if (server >= 0) {
        ::close(server);
    }
    const std::lock_guard lock(FLock);
    // The socket leaves FSockets under the same lock Stop holds while shutting sockets down, so
    // Stop never acts on a descriptor already closed here.
    std::erase(FSockets, client);
    ::close(client);
}

// Returns a copy made under the lock, so it can be read while relays keep logging.
std::vector<std::string> TWireTap::Requests() const {
    const std::lock_guard lock(FLock);
    return FRequests;
}

void TWireTap::Clear() {
    const std::lock_guard lock(FLock);
    FRequests.clear();
}
