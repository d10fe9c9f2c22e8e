/*
 * Runs a test HTTP origin on its own thread. The constructor opens a non-blocking listening socket
 * and starts serve(). serve() polls that socket and every connection about every 20 ms, sends any
 * delayed bytes that are due, and appends what each connection sent to its pending buffer.
 * received() then cuts that buffer into request heads and Content-Length bodies, logs them, and
 * asks the script for a reply. peers_ is touched only by that thread until the destructor joins
 * it; heads_ and requests_ are shared with callers under mutex_.
 */
#include "ScriptedOrigin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace webtesting {

const std::string kPlainAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
    "Access-Control-Allow-Origin: *\r\n\r\nok";

// sin_port stays zero from the value-initialisation, so the kernel picks a free port and
// getsockname reads it back. Failures are only EXPECTed, so the returned fd may be -1.
int listenEverywhere(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(listen(fd, 1024), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
    return fd;
}

// One connection: what it sent that is not read yet, the body under way.
struct ScriptedOrigin::Peer {
    int fd = -1;
    size_t index = 0;
    std::string pending;
    std::string head;
    size_t bodyLeft = 0;
    size_t requests = 0;
    bool open = true;
    std::string later;
    std::chrono::steady_clock::time_point laterAt;
};

namespace {

// The body length a head declares; 0 for none.
size_t declaredLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Searching from a leading "\r\n" skips the request line. The 17 below is the length of this
    // pattern, and the lowercased copy keeps head's offsets: "\r\nContent-Length: 2\r\n" gives 2,
    // since strtoull skips the space.
    const size_t field = lower.find("\r\ncontent-length:");
    return field == std::string::npos
               ? 0
               : size_t(std::strtoull(head.c_str() + field + 17, nullptr, 10));
}

}  // namespace

ScriptedOrigin::ScriptedOrigin(Answer answer)
    : ScriptedOrigin(Script([answer = std::move(answer)](const std::string& head, size_t) {
          return Reply{answer(head)};
      })) {}

ScriptedOrigin::ScriptedOrigin(Script script)
    : script_(std::move(script)), fd_(listenEverywhere(port_)) {
    // Non-blocking, so the accept4 loop in serve() ends with -1 once no connection waits.
    EXPECT_EQ(fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK), 0);
    thread_ = std::thread([this] { serve(); });
}

ScriptedOrigin::~ScriptedOrigin() {
    stop_ = true;
    thread_.join();
    close(fd_);
    for (const Peer& peer : peers_) close(peer.fd);
}

std::vector<std::string> ScriptedOrigin::heads() const {
    const std::lock_guard lock(mutex_);
    return heads_;
}

std::vector<std::string> ScriptedOrigin::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedOrigin::received(Peer& peer) {
    while (peer.open) {
        if (peer.head.empty()) {
            const size_t end = peer.pending.find("\r\n\r\n");
            if (end == std::string::npos) {
                // A body of no declared length is read and dropped.
                if (peer.pending.size() > (1 << 20)) peer.pending.clear();
                return;
            }
            peer.head = peer.pending.substr(0, end + 4);
            peer.pending.erase(0, end + 4);
            peer.bodyLeft = declaredLength(peer.head);
            const std::lock_guard lock(mutex_);
            heads_.push_back(peer.head);
        }
        // With Content-Length 5 and 3 bytes pending, 3 are dropped and 2 stay in bodyLeft; the
        // next recv resumes here because head is still set.
        const size_t taken = std::min(peer.bodyLeft, peer.pending.size());
        peer.pending.erase(0, taken);
        peer.bodyLeft -= taken;
        if (peer.bodyLeft > 0) return;
        // Clearing head lets the loop parse a request pipelined behind this one in the same call.
        const std::string head = std::exchange(peer.head, {});
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(std::to_string(peer.index) + " " +
                                head.substr(0, head.find("\r\n")));
        }
        // The post-increment gives the script 0 for a connection's first request.
        const Reply reply = script_(head, peer.requests++);
        if (!reply.bytes.empty())
            (void)send(peer.fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        if (!reply.later.empty()) {
            peer.later = reply.later;
            // Truncated to whole milliseconds, so 1.5 becomes 1500; a later reply replaces bytes
            // not yet sent.
            peer.laterAt = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(int(reply.laterSeconds * 1000));
        }
        if (reply.close) {
            shutdown(peer.fd, SHUT_RDWR);
            peer.open = false;
            ++ended_;
        }
    }
}

void ScriptedOrigin::serve() {
    while (!stop_) {
        // waiting[0] is the listening socket and waiting[i + 1] is peers_[i]; closed peers ask for
        // no events.
        std::vector<pollfd> waiting{{fd_, POLLIN, 0}};
        for (const Peer& peer : peers_)
            waiting.push_back({peer.fd, short(peer.open ? POLLIN : 0), 0});
        (void)poll(waiting.data(), waiting.size(), 20);
        const auto now = std::chrono::steady_clock::now();
        // The peers polled; those accepted below wait for the next round.
        for (size_t i = 0; i + 1 < waiting.size(); ++i) {
            Peer& peer = peers_[i];
            if (!peer.later.empty() && now >= peer.laterAt) {
                (void)send(peer.fd, peer.later.data(), peer.later.size(), MSG_NOSIGNAL);
                peer.later.clear();
            }
            if (!(waiting[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t count = recv(peer.fd, buffer, sizeof buffer, 0);
            // A count of 0 means the peer closed; the open check keeps ended_ from counting a
            // connection twice. The fd stays in peers_ until the destructor.
            if (count <= 0) {
                if (peer.open) ++ended_;
                peer.open = false;
                continue;
            }
            peer.pending.append(buffer, size_t(count));
            received(peer);
        }
        if (waiting[0].revents & POLLIN) {
            for (int fd; (fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                Peer& peer = peers_.emplace_back();
                peer.fd = fd;
                // This position in peers_ is the "<connection>" prefix of each entry in requests_.
                peer.index = peers_.size() - 1;
                ++accepted_;
            }
        }
    }
}

}  // namespace webtesting
