/*
 * Runs one request's life: resume() builds an HTTPExchange from the current request and the
 * session's configuration and hands it to the network thread, which reports back through
 * exchangeResponded, exchangeReceived and exchangeFinished. Reports count only from the current
 * exchange while the task is unfinished. A redirect to follow is kept aside with its body and
 * passed to redirected() instead of the subclass. Results reach the subclass through post(), which
 * runs work on the task's queue, holds it while the gate is closed and drops it once cancelled;
 * deliverCompletion() runs once and then lets go of the session.
 */
#include "core/URLSessionTask.h"

#include <algorithm>

#include "core/ASCII.h"
#include "core/Clock.h"
#include "core/HTTPExchange.h"
#include "core/NetworkThread.h"
#include "core/URLSession.h"

namespace core {

namespace {

// Requests with the same key share the session's per-host limit.
std::string hostKey(std::uint64_t session, const URL& url) {
    const std::string scheme = asciiLowercased(url.scheme());
    const int port = url.port().value_or(scheme == "https" ? 443 : 80);
    return std::to_string(session) + " " + scheme + "://" + asciiLowercased(url.host()) + ":" +
           std::to_string(port);
}

}  // namespace

URLSessionTask::URLSessionTask(std::shared_ptr<URLSession> session, std::uint64_t identifier,
                               URLRequest request, std::shared_ptr<Queue> queue)
    : identifier_(identifier), originalRequest_(request), queue_(std::move(queue)),
      session_(std::move(session)), currentRequest_(std::move(request)) {}

URLSessionTask::~URLSessionTask() = default;

void URLSessionTask::resume() {
    std::shared_ptr<URLSession> session;
    {
        std::lock_guard lock(mutex_);
        // Only a suspended, unfinished task starts; a repeated resume() does nothing.
        if (state_ != State::suspended || finished_) return;
        state_ = State::running;
        session = session_;
    }
    if (!session->taskWillResume(identifier_)) {
        finish(NetworkError::make(NetworkError::Code::cancelled,
                                  originalRequest_.url().absoluteString(),
                                  "Request to " + originalRequest_.url().absoluteString() +
                                      " was not sent: its session was invalidated"));
        return;
    }
    std::optional<NetworkError> error;
    std::shared_ptr<HTTPExchange> exchange;
    {
        std::lock_guard lock(mutex_);
        // Checked again because cancel() may have run while the lock was released for the session
        // call.
        if (finished_) return;
        // The deadline is fixed on the current Clock when the task is resumed, and
        // makeExchangeLocked copies it into each exchange's limits.
        resourceDeadline_ = Clock::current()->monotonicSeconds() +
                            session->configuration().timeoutIntervalForResource;
        exchange = makeExchangeLocked(error);
    }
    start(std::move(exchange), std::move(error));
}

void URLSessionTask::cancel() {
    std::shared_ptr<HTTPExchange> exchange;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::completed || cancelled_) return;
        // Finished and not held at the gate: the completion is on its way.
        if (finished_ && !gateClosed_) return;
        finished_ = true;
        cancelled_ = true;
        state_ = State::canceling;
        exchange = std::move(exchange_);
        // Held work is discarded, and cancelled_ makes runPosted drop anything posted later.
        waiting_.clear();
        const std::string& url = currentRequest_.url().absoluteString();
        error_ = NetworkError::make(NetworkError::Code::cancelled, url,
                                    "Request to " + url + " was cancelled");
    }
    if (exchange) NetworkThread::shared().cancel(exchange);
    // Queued directly rather than through post(), which would drop it now that cancelled_ is set.
    queue_->async([self = shared_from_this()] { self->deliverCompletion(); });
}

URLSessionTask::State URLSessionTask::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

URLRequest URLSessionTask::currentRequest() const {
    std::lock_guard lock(mutex_);
    return currentRequest_;
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

std::optional<NetworkError> URLSessionTask::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::int64_t URLSessionTask::countOfBytesReceived() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::int64_t URLSessionTask::countOfBytesExpectedToReceive() const {
    std::lock_guard lock(mutex_);
    return expected_;
}

void URLSessionTask::setProgressHandler(ProgressHandler handler) {
    std::lock_guard lock(mutex_);
    // Kept behind a shared_ptr so postProgress can copy it under the lock and call it outside.
    progressHandler_ = handler ? std::make_shared<ProgressHandler>(std::move(handler)) : nullptr;
}

void URLSessionTask::setReceivingPaused(bool paused) {
    std::shared_ptr<HTTPExchange> exchange;
    {
        std::lock_guard lock(mutex_);
        if (receivingPaused_ == paused) return;
        receivingPaused_ = paused;
        exchange = exchange_;
    }
    if (!exchange) return;
    // Pausing only holds the exchange; unpausing also asks the network thread to take its body in
    // again.
    exchange->setHeld(paused);
    if (!paused) NetworkThread::shared().resume(std::move(exchange));
}

std::shared_ptr<URLSession> URLSessionTask::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

void URLSessionTask::post(std::function<void()> work) {
    // The lambda holds the task alive until the work runs.
    queue_->async([self = shared_from_this(), work = std::move(work)] { self->runPosted(work); });
}

void URLSessionTask::runPosted(const std::function<void()>& work) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        if (gateClosed_) {
            // Kept in order; openGateHere replays it.
            waiting_.push_back(work);
            return;
        }
    }
    work();
}

void URLSessionTask::closeGate() {
    std::lock_guard lock(mutex_);
    gateClosed_ = true;
}

void URLSessionTask::openGate() {
    queue_->async([self = shared_from_this()] { self->openGateHere(); });
}

void URLSessionTask::openGateHere() {
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        gateClosed_ = false;
        ready.swap(waiting_);
    }
    // Each one goes through runPosted again, so a gate closed again, or a cancel, by one of them
    // holds or drops the rest.
    for (const auto& work : ready) runPosted(work);
}

std::shared_ptr<HTTPExchange>
URLSessionTask::makeExchangeLocked(std::optional<NetworkError>& error) {
    const URL& url = currentRequest_.url();
    if (!url.isHTTPorHTTPS()) {
        error = NetworkError::make(NetworkError::Code::unsupportedURL, url.absoluteString(),
                                   "Unsupported URL " + url.absoluteString() +
                                       ": only http and https URLs are sent");
        return nullptr;
    }
    const URLSessionConfiguration& configuration = session_->configuration();
    URLRequest sent = currentRequest_;
    for (const auto& [name, value] : configuration.HTTPAdditionalHeaders) {
        // Checked against the request's own headers, so an additional header never replaces one
        // the request set.
        if (!currentRequest_.headers().contains(name)) sent.addValue(name, value);
    }
    // Added after the additional headers, so a User-Agent among them wins over userAgent.
    if (!sent.headers().contains("User-Agent") && !configuration.userAgent.empty()) {
        sent.setValue("User-Agent", configuration.userAgent);
    }
    HTTPExchange::Limits limits;
    limits.hostKey = hostKey(session_->identifier(), url);
    // Clamped so that 0 or a negative setting still lets one request run.
    limits.connectionsPerHost = std::max(1, configuration.HTTPMaximumConnectionsPerHost);
    // The request's own timeout wins over the session's.
    limits.idleTimeout = currentRequest_.hasTimeoutInterval()
                             ? currentRequest_.timeoutInterval()
                             : configuration.timeoutIntervalForRequest;
    limits.resourceTimeout = configuration.timeoutIntervalForResource;
    limits.resourceDeadline = resourceDeadline_;
    limits.lowSpeedLimit = configuration.lowSpeedLimit;
    limits.lowSpeedTime = configuration.lowSpeedTime;
    // A negative maximum becomes 0.
    limits.maximumResponseBytes = std::max<std::int64_t>(0, configuration.maximumResponseBytes);
    limits.refusedLocalPorts = configuration.refusedLocalPorts;
    limits.onlyRequestFields = configuration.sendsOnlyRequestFields;
    limits.asTheEngine = configuration.readsAnswersAsTheEngine;
    limits.group = configuration.connectionGroup;
    // Kept for exchangeResponded, which decides whether a redirect is followed.
    limits.followsRedirects = followsRedirects_ = configuration.followsRedirects;
    // Redirect state starts empty for each exchange.
    redirectResponse_.reset();
    redirectBody_.clear();
    HTTPExchange::Trust trust{configuration.trustedCertificatesFile,
                              configuration.trustedCertificatesPEM};
    auto exchange = std::make_shared<HTTPExchange>(shared_from_this(), std::move(sent), limits,
                                                   std::move(trust));
    // claim() fails when an earlier exchange already read the stream. The wake holds the exchange
    // weakly, so the stream does not keep it alive.
    if (const auto& stream = currentRequest_.bodyStream();
        stream && !stream->claim([weak = std::weak_ptr<HTTPExchange>(exchange)] {
            if (auto held = weak.lock()) NetworkThread::shared().resume(std::move(held));
        })) {
        error =
            NetworkError::make(NetworkError::Code::requestBodyStreamExhausted, url.absoluteString(),
                               "Request to " + url.absoluteString() +
                                   " was not sent: its body went with an earlier request and "
                                   "cannot be sent again");
        return nullptr;
    }
    exchange_ = std::move(exchange);
    // A new exchange starts paused if the task is.
    exchange_->setHeld(receivingPaused_);
    return exchange_;
}

void URLSessionTask::start(std::shared_ptr<HTTPExchange> exchange,
                           std::optional<NetworkError> error) {
    // An error takes precedence and finishes the task without reaching the network thread.
    if (error) {
        finish(std::move(error));
    } else if (exchange) {
        NetworkThread::shared().start(std::move(exchange));
    }
}

bool URLSessionTask::isCurrentLocked(const HTTPExchange& exchange) const {
    // Reports from an exchange that was replaced, taken by cancel() or outlived the task's finish
    // are ignored.
    return exchange_.get() == &exchange && !finished_;
}

void URLSessionTask::exchangeResponded(const HTTPExchange& exchange, HTTPURLResponse response) {
    {
        std::lock_guard lock(mutex_);
        if (!isCurrentLocked(exchange)) return;
        // A redirect to follow is stored, not reported, and neither it nor its body counts as the
        // response.
        if (followsRedirects_ && isRedirect(response) &&
            redirectRequest(currentRequest_, response)) {
            redirectResponse_ = std::move(response);
            return;
        }
        response_ = response;
        expected_ = response.expectedContentLength();
        // Counts start over for each final response.
        received_ = 0;
    }
    receivedResponse(response);
}

void URLSessionTask::exchangeReceived(const HTTPExchange& exchange, const std::uint8_t* bytes,
                                      size_t count) {
    std::optional<std::pair<std::int64_t, std::int64_t>> progress;
    {
        std::lock_guard lock(mutex_);
        if (!isCurrentLocked(exchange)) return;
        // A followed redirect's body is collected apart, with no progress or data report.
        if (redirectResponse_) {
            redirectBody_.insert(redirectBody_.end(), bytes, bytes + count);
            return;
        }
        received_ += static_cast<std::int64_t>(count);
        const double now = Clock::current()->monotonicSeconds();
        if (progressHandler_ &&
            (!lastProgressTime_ || now - *lastProgressTime_ >= kProgressInterval)) {
            lastProgressTime_ = now;
            lastProgressReceived_ = received_;
            progress.emplace(received_, expected_);
        }
    }
    receivedData(Data(bytes, bytes + count));
    // Posted after the data, so the handler runs after that data on the queue.
    if (progress) postProgress(progress->first, progress->second);
}

void URLSessionTask::exchangeFinished(const HTTPExchange& exchange,
                                      std::optional<NetworkError> error) {
    std::optional<HTTPURLResponse> redirect;
    Data redirectBody;
    {
        std::lock_guard lock(mutex_);
        if (!isCurrentLocked(exchange)) return;
        exchange_.reset();
        // A redirect that ended with an error is not followed; the task finishes with the error.
        if (!error && redirectResponse_) {
            redirect = std::move(redirectResponse_);
            redirectBody = std::move(redirectBody_);
            redirectResponse_.reset();
        }
    }
    if (redirect) {
        redirected(std::move(*redirect), std::move(redirectBody));
    } else {
        finish(std::move(error));
    }
}

void URLSessionTask::finish(std::optional<NetworkError> error) {
    std::optional<std::pair<std::int64_t, std::int64_t>> progress;
    {
        std::lock_guard lock(mutex_);
        // Only the first finish counts.
        if (finished_) return;
        finished_ = true;
        error_ = error;
        exchange_.reset();
        // On success, a last report when bytes came after the last one.
        if (!error && progressHandler_ && lastProgressReceived_ != received_) {
            lastProgressReceived_ = received_;
            progress.emplace(received_, expected_);
        }
    }
    if (progress) postProgress(progress->first, progress->second);
    // Posted so it runs after earlier data and progress, waits at a closed gate and is dropped by
    // a cancel, which queues its own.
    post([this] { deliverCompletion(); });
}

void URLSessionTask::postProgress(std::int64_t received, std::int64_t expected) {
    post([this, received, expected] {
        std::shared_ptr<ProgressHandler> handler;
        {
            std::lock_guard lock(mutex_);
            handler = progressHandler_;
        }
        if (handler) (*handler)(received, expected);
    });
}

void URLSessionTask::deliverCompletion() {
    std::optional<NetworkError> error;
    std::shared_ptr<URLSession> session;
    {
        std::lock_guard lock(mutex_);
        // Both cancel() and finish() can lead here; only the first runs the completion.
        if (state_ == State::completed) return;
        state_ = State::completed;
        error = error_;
        session = session_;
    }
    completed(error);
    {
        std::lock_guard lock(mutex_);
        // Let go after the completion, so later posted work finds no session and no delegate.
        session_.reset();
    }
    if (session) session->taskDidComplete(identifier_);
}

}  // namespace core
