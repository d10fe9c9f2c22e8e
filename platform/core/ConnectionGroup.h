#pragma once
// Requests that go over connections of their own (URLSessionConfiguration::
// connectionGroup): no other request uses a connection a request of the
// group made, nor a request of the group another's. A client that carries
// requests on (the engine proxy) makes one for each connection of its own
// client, so that a server sees the requests on its connections as that
// client sent them on its own:
//  - a request goes on the connection the group's request before it used,
//    while that connection is open and has received nothing since its
//    answer ended; else, and for the group's first, on a new one;
//  - a request that went on such a connection, which the server then ended
//    before any byte of an answer, is not sent again: it fails with
//    NetworkError::closedUnanswered, so that the client may send it again
//    or not, as it would to the server itself;
//  - the group's connections close once the group and every request of it
//    have gone.
//
// Made on any thread; its connections are the network thread's (internal
// to the URL session: HTTPExchange and NetworkThread use it).

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace core {

class ConnectionGroup {
public:
    [[nodiscard]] static std::shared_ptr<ConnectionGroup> make();
    ~ConnectionGroup();
    ConnectionGroup(const ConnectionGroup&) = delete;
    ConnectionGroup& operator=(const ConnectionGroup&) = delete;

    // libcurl's connections of one group, with the locks it asks for.
    struct Pool {
        Pool();
        ~Pool();
        Pool(const Pool&) = delete;
        Pool& operator=(const Pool&) = delete;
        CURLSH* share = nullptr;
        std::mutex locks[CURL_LOCK_DATA_LAST];
    };

    // Network thread only.

    // The pool the next request goes through: a new one when the
    // connection the last request left has received anything since (bytes
    // nobody asked for, or its end).
    [[nodiscard]] CURLSH* poolForNextRequest();
    // The connection a request left open for the next (CURL_SOCKET_BAD for
    // none).
    void leftOpen(curl_socket_t socket) { idle_ = socket; }

private:
    ConnectionGroup() = default;

    std::unique_ptr<Pool> pool_;
    curl_socket_t idle_ = CURL_SOCKET_BAD;
};

}  // namespace core
