// An origin of the tests' own on raw sockets, on every address of the
// machine (127.0.0.2 and on are hosts of their own to the engine), so that
// every byte it receives is seen; one thread polls all its connections.

#pragma once

#include <poll.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webtesting {

// A listening socket on every address of the machine; its port in port.
int listenEverywhere(int& port);

// Logs each request head it reads and answers it as answer() says (""
// keeps the connection silent); each connection keeps being read after its
// answers, its bodies (as Content-Length frames them) read whole and
// dropped before the request is answered. Every connection waiting is taken
// at once, however many a burst opens.
class ScriptedOrigin {
public:
    using Answer = std::function<std::string(const std::string& head)>;
    explicit ScriptedOrigin(Answer answer);
    // What a script does with a request, whole: writes bytes, then closes
    // the connection or not, and writes later's bytes laterSeconds after.
    struct Reply {
        Reply(std::string bytes = {}, bool close = false) : bytes(std::move(bytes)), close(close) {}
        std::string bytes;
        bool close = false;
        std::string later;
        double laterSeconds = 0;
    };
    // A script learns which request of its connection a head is (0 for the
    // first).
    using Script = std::function<Reply(const std::string& head, size_t onConnection)>;
    explicit ScriptedOrigin(Script script);
    ~ScriptedOrigin();
    ScriptedOrigin(const ScriptedOrigin&) = delete;
    ScriptedOrigin& operator=(const ScriptedOrigin&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::vector<std::string> heads() const;
    [[nodiscard]] size_t connections() const { return accepted_; }
    // The connections taken that neither end has closed yet.
    [[nodiscard]] size_t openConnections() const {
        const size_t ended = ended_;  // first: never more than were taken by then
        return accepted_ - ended;
    }
    // The requests read whole (their bodies too), as "<connection> <request
    // line>", in the order they ended.
    [[nodiscard]] std::vector<std::string> requests() const;

private:
    struct Peer;
    void serve();
    void received(Peer& peer);

    const Script script_;
    int port_ = 0;  // before fd_: listening sets it
    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> accepted_{0};
    std::atomic<size_t> ended_{0};
    std::vector<Peer> peers_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// "ok", to any page.
extern const std::string kPlainAnswer;

}  // namespace webtesting
