/*
 * Carries request-body bytes from a writer to the one reader under a single mutex: write() appends
 * pieces and counts them as held and written, end() settles the body as ended or broken, and
 * read() drains pieces into the reader's buffer. Each path picks its callback (the reader's wake
 * or the writer's drained callback) under the lock and calls it only after the lock is released.
 * The counters keep held_ equal to written_ minus taken_.
 */
#include "core/URLBodyStream.h"

#include <algorithm>
#include <cstring>

namespace core {

// readerWaits_ is cleared here, so the reader's wake runs at most once per read that found
// nothing, however many writes follow before the next read.
std::function<void()> URLBodyStream::wakeLocked() {
    if (!readerWaits_) return nullptr;
    readerWaits_ = false;
    return wake_;
}

void URLBodyStream::write(std::string_view bytes) {
    std::function<void()> wake;
    {
        const std::lock_guard lock(mutex_);
        // Empty writes return early, so no empty piece is queued and the reader is not woken for
        // nothing.
        if (state_ != State::open || bytes.empty()) return;
        // Example: length 10 with 8 written; a write of 3 makes 11 > 10, so the body breaks and
        // the bytes are dropped. The reader is still woken so that its next read reports broken.
        if (length_ && written_ + std::int64_t(bytes.size()) > *length_) {
            state_ = State::broken;
        } else {
            pieces_.emplace_back(bytes);
            held_ += std::int64_t(bytes.size());
            written_ += std::int64_t(bytes.size());
        }
        wake = wakeLocked();
    }
    if (wake) wake();
}

void URLBodyStream::finish() {
    end(true);
}

void URLBodyStream::breakOff() {
    end(false);
}

void URLBodyStream::end(bool whole) {
    std::function<void()> wake;
    {
        const std::lock_guard lock(mutex_);
        if (state_ != State::open) return;
        // Example: length 10 with 7 written when finish() comes; the body breaks instead of
        // ending.
        const bool shortOfLength = length_ && written_ != *length_;
        state_ = whole && !shortOfLength ? State::ended : State::broken;
        wake = wakeLocked();
    }
    if (wake) wake();
}

std::int64_t URLBodyStream::held() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

std::int64_t URLBodyStream::taken() const {
    const std::lock_guard lock(mutex_);
    return taken_;
}

bool URLBodyStream::readerWaits() const {
    const std::lock_guard lock(mutex_);
    return readerWaits_;
}

void URLBodyStream::whenHeldAtMost(std::int64_t bytes, std::function<void()> then) {
    {
        const std::lock_guard lock(mutex_);
        // Above the mark, the callback is stored for read() to call; otherwise any earlier stored
        // one is cleared and this one runs now, outside the lock.
        if (held_ > bytes) {
            drainedMark_ = bytes;
            whenDrained_ = std::move(then);
            return;
        }
        whenDrained_ = nullptr;
    }
    if (then) then();
}

Data URLBodyStream::firstBytes(size_t limit) const {
    const std::lock_guard lock(mutex_);
    Data first;
    if (taken_ > 0) return first;
    for (const std::string& piece : pieces_) {
        // This never goes below zero: the loop breaks as soon as first reaches limit, including at
        // once for a limit of 0.
        const size_t count = std::min(limit - first.size(), piece.size());
        first.insert(first.end(), piece.begin(), piece.begin() + std::ptrdiff_t(count));
        if (first.size() == limit) break;
    }
    return first;
}

bool URLBodyStream::claim(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    if (claimed_) return false;
    claimed_ = true;
    wake_ = std::move(wake);
    return true;
}

URLBodyStream::Read URLBodyStream::read(std::uint8_t* buffer, size_t size) {
    std::function<void()> drained;
    Read read;
    {
        const std::lock_guard lock(mutex_);
        size_t count = 0;
        // The state cannot change while the lock is held, so a broken body copies nothing here.
        while (count < size && !pieces_.empty() && state_ != State::broken) {
            const std::string& piece = pieces_.front();
            // offset_ is how far into the front piece earlier reads got.
            const size_t taking = std::min(size - count, piece.size() - offset_);
            std::memcpy(buffer + count, piece.data() + offset_, taking);
            count += taking;
            offset_ += taking;
            if (offset_ == piece.size()) {
                pieces_.pop_front();
                offset_ = 0;
            }
        }
        if (state_ == State::broken) {
            // What is left would go for nothing.
            read = {Status::broken, 0};
        } else if (count > 0) {
            held_ -= std::int64_t(count);
            taken_ += std::int64_t(count);
            // The drained callback is moved out, so it runs once, after the lock is released.
            if (whenDrained_ && held_ <= drainedMark_)
                drained = std::exchange(whenDrained_, nullptr);
            read = {Status::bytes, count};
        } else if (state_ == State::ended) {
            read = {Status::ended, 0};
        } else {
            // Nothing to give and not yet ended: the next write or end calls the reader's wake.
            readerWaits_ = true;
            read = {Status::waiting, 0};
        }
    }
    if (drained) drained();
    return read;
}

}  // namespace core
