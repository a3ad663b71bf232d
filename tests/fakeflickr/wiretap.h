#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback relay in front of the fake server that keeps every request exactly as it
// arrived: request line, headers and body, byte for byte. Each request is logged as soon as
// its last byte is in, before the server can answer it.
class TWireTap {
public:
    ~TWireTap();
    // Listens on 127.0.0.1 (a free port when `port` is 0) and relays to `targetPort`.
    bool Start(int port, int targetPort);
    void Stop();
    int Port() const { return FPort; }
    std::vector<std::string> Requests() const;
    void Clear();

    // Applied to each whole request (as logged) before it goes on to the server.
    std::function<std::string(const std::string&)> Rewrite;

private:
    void AcceptLoop();
    void Relay(int client);
    // Logs and returns the whole requests at the front of `buffer`, removing them.
    std::vector<std::string> TakeRequests(std::string& buffer);

    int FListen = -1;
    int FPort = 0;
    int FTarget = 0;
    std::atomic<bool> FRunning{false};
    std::thread FAcceptThread;
    mutable std::mutex FLock;
    struct TRelay {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::vector<TRelay> FRelays;  // finished ones are joined as new connections come
    std::vector<int> FSockets;
    std::vector<std::string> FRequests;
};
