/*
 * Turns the base task's response, data and completion events into either one completion-handler
 * call with the whole body gathered in memory, or delegate calls posted to the task's queue. With
 * a handler, the body accumulates under bodyMutex_ and no delegate is asked about the response.
 * Without one, the response goes to the delegate behind a closed gate, so that data posted after
 * it waits until the delegate allows it or cancels.
 */
#include "core/URLSessionDataTask.h"

#include <mutex>

#include "core/URLSession.h"

namespace core {

URLSessionDataTask::URLSessionDataTask(std::shared_ptr<URLSession> session,
                                       std::uint64_t identifier, URLRequest request,
                                       std::shared_ptr<Queue> queue, Completion completion)
    : URLSessionTask(std::move(session), identifier, std::move(request), std::move(queue)),
      completion_(std::move(completion)) {}

std::shared_ptr<URLSessionDataTask> URLSessionDataTask::self() {
    return std::static_pointer_cast<URLSessionDataTask>(shared_from_this());
}

void URLSessionDataTask::receivedResponse(const HTTPURLResponse& response) {
    if (completion_) return;
    post([this, response] {
        const auto session = this->session();
        const auto delegate = session ? session->delegate() : nullptr;
        if (!delegate) return;
        // Closed before the delegate is called, so data and completion posted from now on wait in
        // the task's queue of held work.
        closeGate();
        auto decision = std::make_shared<Decision>();
        delegate->didReceiveResponse(
            *session, *this, response,
            [task = self(), decision](URLSessionDelegate::ResponseDisposition disposition) {
                {
                    std::lock_guard lock(decision->mutex);
                    if (decision->made) return;
                    decision->made = true;
                    decision->allowed =
                        disposition == URLSessionDelegate::ResponseDisposition::allow;
                    // Decided before the delegate's call returned: the gate
                    // opens as it returns, in this same turn.
                    if (decision->inCall) return;
                }
                if (decision->allowed) {
                    task->openGate();
                } else {
                    task->cancel();
                }
            });
        bool allowed = false;
        {
            std::lock_guard lock(decision->mutex);
            decision->inCall = false;
            // No decision yet: the gate stays closed until the delegate's callback arrives.
            if (!decision->made) return;
            allowed = decision->allowed;
        }
        if (allowed) {
            openGateHere();
        } else {
            cancel();
        }
    });
}

void URLSessionDataTask::receivedData(Data data) {
    if (completion_) {
        std::lock_guard lock(bodyMutex_);
        body_.insert(body_.end(), data.begin(), data.end());
        return;
    }
    post([this, data = std::move(data)] {
        const auto session = this->session();
        if (const auto delegate = session ? session->delegate() : nullptr) {
            delegate->didReceiveData(*session, *this, data);
        }
    });
}

void URLSessionDataTask::completed(const std::optional<NetworkError>& error) {
    if (completion_) {
        Data body;
        // An error leaves the body empty; whatever was gathered stays unused.
        if (!error) {
            std::lock_guard lock(bodyMutex_);
            body = std::move(body_);
        }
        completion_(std::move(body), response(), error);
        return;
    }
    const auto session = this->session();
    if (const auto delegate = session ? session->delegate() : nullptr) {
        delegate->didComplete(*session, *this, error);
    }
}

}  // namespace core
