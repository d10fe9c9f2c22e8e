/*
 * Runs libcurl's multi loop on one detached thread that other threads drive only through queues:
 * start(), cancel(), resume() and retire() push under mutex_ and wake the poll, and each pass of
 * run() takes those commands, advances the transfers, reports the finished ones and fails those
 * past a time-out. Per host key, admit() lets at most connectionsPerHost exchanges run and parks
 * the rest in waiting_. When remove() frees a slot, it launches the first waiting exchange of that
 * key. Every path that ends an exchange, whether set-up failure, finish, expiry or cancel, calls
 * ended() once.
 */
#include "core/NetworkThread.h"

#include "core/MD5.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "core/Fatal.h"
#include "core/ProcessExit.h"

namespace core {

namespace {

// Between wake-ups when nothing runs; anything new wakes the thread at once.
constexpr int kIdlePollMilliseconds = 60'000;

// The sockets open now.
std::set<int> openSockets() {
    // Where /proc is unavailable the set is empty, so makeMulti marks no descriptor.
    std::set<int> sockets;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return sockets;
    while (const dirent* entry = readdir(folder)) {
        struct stat status {};
        // atoi gives 0 for "." and "..", hence the name check before fstat; the directory's own
        // descriptor is skipped too.
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd != dirfd(folder) && fstat(fd, &status) == 0 &&
            S_ISSOCK(status.st_mode))
            sockets.insert(fd);
    }
    closedir(folder);
    return sockets;
}

CURLM* makeMulti() {
    // The pair of sockets that wakes the multi handle's poll is made without
    // close-on-exec: the engine starts its processes with every descriptor
    // that lacks it, and a web process would hold them.
    const std::set<int> before = openSockets();
    CURLM* multi = curl_multi_init();
    // Any socket found now but not in the listing before curl_multi_init is taken to be the multi
    // handle's own.
    for (const int fd : openSockets()) {
        if (before.contains(fd)) continue;
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) (void)fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    // Checked only after the loop, which finds no new socket when the handle was not made.
    if (!multi) fatal("NetworkThread: libcurl cannot make a multi handle");
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, NetworkThread::kMaximumHostConnections);
    // Idle connections kept for reuse, whatever many loads ran before: each
    // holds a descriptor.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, NetworkThread::kMaximumIdleConnections);
    return multi;
}

// Indexes the mutex array by the lock data value, so the array needs a mutex at every value
// libcurl passes here.
void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* mutexes) {
    static_cast<std::mutex*>(mutexes)[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* mutexes) {
    static_cast<std::mutex*>(mutexes)[data].unlock();
}

CURLSH* makeShare(std::mutex* mutexes) {
    CURLSH* share = curl_share_init();
    if (!share) fatal("NetworkThread: libcurl cannot make a share handle");
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &unlockShare);
    curl_share_setopt(share, CURLSHOPT_USERDATA, mutexes);
    // Only TLS sessions and DNS answers are shared; connections stay with the multi handle.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    return share;
}

}  // namespace

NetworkThread& NetworkThread::shared() {
    // Made once, on first use, and never deleted; the thread runs for the rest of the process.
    static NetworkThread* const thread = [] {
        initializeCrypto();
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            fatal("NetworkThread: libcurl cannot initialise");
        }
        auto* created = new NetworkThread();
        std::thread([created] { created->run(); }).detach();
        // Stop runs when the process starts to exit, so transfers end before libraries are torn
        // down.
        ProcessExit::atStart([created] { created->stop(); });
        return created;
    }();
    return *thread;
}

NetworkThread::NetworkThread() : multi_(makeMulti()), share_(makeShare(shareMutexes_)) {}

void NetworkThread::start(std::shared_ptr<HTTPExchange> exchange) {
    // Counted before queueing, so the count already includes an exchange the thread has not yet
    // taken.
    exchanges_.fetch_add(1);
    {
        std::lock_guard lock(mutex_);
        starting_.push_back(std::move(exchange));
    }
    // Wakes curl_multi_poll at once, so the command does not wait for pollTimeout().
    curl_multi_wakeup(multi_);
}

void NetworkThread::cancel(std::shared_ptr<HTTPExchange> exchange) {
    {
        std::lock_guard lock(mutex_);
        cancelling_.push_back(std::move(exchange));
    }
    curl_multi_wakeup(multi_);
}

void NetworkThread::resume(std::shared_ptr<HTTPExchange> exchange) {
    {
        std::lock_guard lock(mutex_);
        resuming_.push_back(std::move(exchange));
    }
    curl_multi_wakeup(multi_);
}

void NetworkThread::retire(std::unique_ptr<ConnectionGroup::Pool> pool) {
    {
        std::lock_guard lock(mutex_);
        retiring_.push_back(std::move(pool));
    }
    curl_multi_wakeup(multi_);
}

void NetworkThread::closeRetired() {
    std::erase_if(retired_, [](std::unique_ptr<ConnectionGroup::Pool>& pool) {
        // Held by an exchange's handle still: looked at again later.
        if (pool->share && curl_share_cleanup(pool->share) != CURLSHE_OK) return false;
        pool->share = nullptr;
        return true;
    });
}

void NetworkThread::run() {
    while (!stopping_.load()) {
        takeCommands();
        int stillRunning = 0;
        curl_multi_perform(multi_, &stillRunning);
        collectFinished();
        expireIdle();
        // Returns on a wakeup, socket activity or after pollTimeout() milliseconds, whichever
        // comes first.
        curl_multi_poll(multi_, nullptr, 0, pollTimeout(), nullptr);
    }
    {
        std::lock_guard lock(stopMutex_);
        stopped_ = true;
        stoppedChanged_.notify_all();
    }
    // The thread stays until the process ends. Were it to end, OpenSSL
    // would release the thread's state (its error queue, by the handlers it
    // runs at a thread's end) while exit() tears OpenSSL down on the exiting
    // thread, and both would free the same memory.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

void NetworkThread::stop() {
    stopping_.store(true);
    curl_multi_wakeup(multi_);
    // A step of an exchange (a handshake, loading the authorities) finishes
    // first; the bound keeps a stuck library call from holding up exit.
    std::unique_lock lock(stopMutex_);
    // Returns after two seconds even if run() has not reached stopped_.
    stoppedChanged_.wait_for(lock, std::chrono::seconds(2), [this] { return stopped_; });
}

int NetworkThread::pollTimeout() const {
    // A retired pool still held is looked at again soon.
    if (running_.empty())
        return retired_.empty() ? kIdlePollMilliseconds : kCheckIntervalMilliseconds;
    long curlTimeout = -1;
    curl_multi_timeout(multi_, &curlTimeout);
    // A curlTimeout of -1 means libcurl set no timer, yet expired() must still be checked, so the
    // check interval is used; a timer of 250 ms below that interval gives 250.
    if (curlTimeout < 0) return kCheckIntervalMilliseconds;
    return static_cast<int>(std::min<long>(curlTimeout, kCheckIntervalMilliseconds));
}

void NetworkThread::takeCommands() {
    std::vector<std::shared_ptr<HTTPExchange>> starting;
    std::vector<std::shared_ptr<HTTPExchange>> cancelling;
    std::vector<std::shared_ptr<HTTPExchange>> resuming;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the shared queues under a short lock; the commands are then handled
        // without it, so other threads can queue meanwhile.
        starting.swap(starting_);
        cancelling.swap(cancelling_);
        resuming.swap(resuming_);
        for (auto& pool : retiring_) retired_.push_back(std::move(pool));
        retiring_.clear();
    }
    closeRetired();
    // Starts come before cancels, so an exchange started and cancelled in one batch is admitted
    // and then dropped.
    for (auto& exchange : starting) admit(std::move(exchange));
    for (const auto& exchange : cancelling) drop(exchange);
    for (const auto& exchange : resuming) {
        const bool running = std::any_of(running_.begin(), running_.end(), [&](const auto& entry) {
            return entry.second == exchange;
        });
        // An exchange still in waiting_ has no handle yet, so its resume is ignored; launching it
        // later opens it fresh.
        if (running) exchange->resume();
    }
}

void NetworkThread::admit(std::shared_ptr<HTTPExchange> exchange) {
    const auto& limits = exchange->limits();
    // A new host key reads as 0 here, which operator[] inserts.
    if (runningPerHost_[limits.hostKey] >= limits.connectionsPerHost) {
        waiting_.push_back(std::move(exchange));
        return;
    }
    launch(exchange);
}

void NetworkThread::launch(const std::shared_ptr<HTTPExchange>& exchange) {
    CURL* easy = exchange->open(share_);
    if (!easy) {
        const std::string& url = exchange->request().url().absoluteString();
        exchange->fail(NetworkError::make(NetworkError::Code::unknown, url,
                                          "Request to " + url + " could not be set up"));
        ended();
        return;
    }
    if (const CURLMcode code = curl_multi_add_handle(multi_, easy); code != CURLM_OK) {
        const std::string& url = exchange->request().url().absoluteString();
        exchange->fail(NetworkError::make(NetworkError::Code::unknown, url,
                                          "Request to " + url + " could not be started",
                                          curl_multi_strerror(code)));
        ended();
        return;
    }
    // Started only after the handle is in the multi handle, so the idle clock counts from the real
    // start.
    exchange->started();
    ++runningPerHost_[exchange->limits().hostKey];
    running_.emplace(easy, exchange);
}

void NetworkThread::collectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto found = running_.find(message->easy_handle);
        // A message for a handle already removed, by expiry or cancel, is skipped.
        if (found == running_.end()) continue;
        const auto exchange = found->second;
        const CURLcode code = message->data.result;
        // Called before remove(), while the handle is still in the multi handle.
        exchange->transferDone();
        // Removed before finish(), so the freed slot can launch a waiting exchange first.
        remove(message->easy_handle);
        exchange->finish(code);
        ended();
    }
}

void NetworkThread::expireIdle() {
    struct Expired {
        CURL* easy;
        std::shared_ptr<HTTPExchange> exchange;
        NetworkError error;
    };
    // Gathered first because remove() erases from running_ and would invalidate the loop.
    std::vector<Expired> expired;
    for (const auto& [easy, exchange] : running_) {
        if (auto error = exchange->expired())
            expired.push_back({easy, exchange, std::move(*error)});
    }
    for (auto& [easy, exchange, error] : expired) {
        remove(easy);
        exchange->fail(std::move(error));
        ended();
    }
}

void NetworkThread::drop(const std::shared_ptr<HTTPExchange>& exchange) {
    const auto running = std::find_if(running_.begin(), running_.end(),
                                      [&](const auto& entry) { return entry.second == exchange; });
    if (running != running_.end()) {
        // The exchange is not told of the cancel here; only its transfer stops.
        remove(running->first);
        ended();
        return;
    }
    // Counts an end only when the exchange was found, so cancelling one already finished changes
    // nothing.
    if (std::erase(waiting_, exchange) > 0) ended();
}

void NetworkThread::remove(CURL* easy) {
    const auto found = running_.find(easy);
    if (found == running_.end()) return;
    // Copied because erasing the entry can release the exchange that owns the key.
    const std::string hostKey = found->second->limits().hostKey;
    curl_multi_remove_handle(multi_, easy);
    running_.erase(found);
    // Entries that reach zero are erased, so the map holds only hosts with running exchanges.
    if (--runningPerHost_[hostKey] <= 0) runningPerHost_.erase(hostKey);
    const auto next = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& exchange) {
        return exchange->limits().hostKey == hostKey;
    });
    if (next == waiting_.end()) return;
    auto exchange = std::move(*next);
    waiting_.erase(next);
    // If launch fails it reports and ends that exchange itself; the slot stays free and no further
    // waiting exchange is launched here.
    launch(exchange);
}

}  // namespace core
