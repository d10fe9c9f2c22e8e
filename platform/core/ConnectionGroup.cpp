#include "core/ConnectionGroup.h"

#include <poll.h>

#include "core/NetworkThread.h"

namespace core {

namespace {

void lockPool(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
    static_cast<std::mutex*>(locks)[data].lock();
}

void unlockPool(CURL*, curl_lock_data data, void* locks) {
    static_cast<std::mutex*>(locks)[data].unlock();
}

}  // namespace

ConnectionGroup::Pool::Pool() : share(curl_share_init()) {
    if (!share) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &lockPool);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &unlockPool);
    curl_share_setopt(share, CURLSHOPT_USERDATA, locks);
    // The connections, and the TLS sessions they may resume; names are
    // looked up once for every request (the transfers' own cache).
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

ConnectionGroup::Pool::~Pool() {
    if (share) (void)curl_share_cleanup(share);
}

std::shared_ptr<ConnectionGroup> ConnectionGroup::make() {
    return std::shared_ptr<ConnectionGroup>(new ConnectionGroup());
}

ConnectionGroup::~ConnectionGroup() {
    if (pool_) NetworkThread::shared().retire(std::move(pool_));
}

CURLSH* ConnectionGroup::poolForNextRequest() {
    const curl_socket_t idle = std::exchange(idle_, CURL_SOCKET_BAD);
    if (pool_ && idle != CURL_SOCKET_BAD) {
        // Anything since its answer (bytes, its end, an error) and the
        // connection is not used again: the pool that holds it goes.
        pollfd look{idle, POLLIN | POLLRDHUP, 0};
        if (poll(&look, 1, 0) != 0) NetworkThread::shared().retire(std::move(pool_));
    }
    if (!pool_) pool_ = std::make_unique<Pool>();
    return pool_->share;
}

}  // namespace core
