/*
 * Drives one client connection of the proxy on its run loop: it reads request heads and bodies
 * from a pollable GIO stream, writes answers back in the framing each answer chose, and ends the
 * connection in one of several ways. Bytes read gather in in_; parseHeads turns them into a
 * RequestHead for the Server, which then calls readBody, answer, send and finish. The end of an
 * answer leads to answerEnded and nextRequest, which either read the next head on a kept-alive
 * connection or close. Read, write, hang-up and idle GSources are held at most one of each, each
 * cleared from its own callback, which keeps the connection alive with shared_from_this while it
 * runs. Every way of closing marks state_ closed, stops the sources and timers and tells the
 * server through connectionClosed.
 */
#include "web/proxy/ProxyConnection.h"

#include <glib-unix.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

#include "core/Clock.h"
#include "core/RunLoop.h"
#include "web/proxy/ProxyGuards.h"
#include "web/proxy/ProxyMessages.h"
#include "web/proxy/ProxyServer.h"

namespace web::proxy {

namespace {

// Bytes read from a client at once.
constexpr size_t kReadBytes = 64 * 1024;
// Bytes handed to the stream in one write.
constexpr size_t kWriteBytes = 256 * 1024;

// Runs task on the proxy's loop, after what runs now, while the
// connection lives.
void later(const std::shared_ptr<Connection>& connection, std::function<void(Connection&)> task) {
    // Holds only a weak reference, so a posted task never keeps the connection alive; a connection
    // gone by then skips the task.
    core::RunLoop::current().post(
        [weak = std::weak_ptr<Connection>(connection), task = std::move(task)] {
            if (const auto held = weak.lock()) task(*held);
        });
}

// Detaches the source, drops this side's reference and nulls the pointer, so later checks see no
// source; a null source is left alone.
void destroySource(GSource*& source) {
    if (!source) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

}  // namespace

// The idle timer starts before the first read, so a client that connects and sends nothing is
// aborted after clientIdleSeconds; Private{} keeps construction to this factory, where the object
// is already owned by a shared_ptr.
std::shared_ptr<Connection> Connection::open(Server& server, GIOStream* stream, GSocket* socket,
                                             std::optional<Destination> tunnel) {
    auto connection =
        std::make_shared<Connection>(Private{}, server, stream, socket, std::move(tunnel));
    connection->startIdleTimer(clientIdleSeconds());
    connection->startReading();
    return connection;
}

// Takes its own references to the stream and the socket; the input and output streams are borrowed
// from stream_. TCP_NODELAY keeps small heads and chunks from waiting, and its failure is ignored.
Connection::Connection(Private, Server& server, GIOStream* stream, GSocket* socket,
                       std::optional<Destination> tunnel)
    : server_(server), stream_(G_IO_STREAM(g_object_ref(stream))),
      socket_(G_SOCKET(g_object_ref(socket))),
      input_(G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(stream))),
      output_(G_POLLABLE_OUTPUT_STREAM(g_io_stream_get_output_stream(stream))),
      tunnel_(std::move(tunnel)) {
    (void)g_socket_set_option(socket_, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
    server_.connectionOpened(*this);
}

// Releases whatever is still held when the last reference goes; after take() or linger stream_ is
// already null, so only the socket reference is dropped.
Connection::~Connection() {
    stopReading();
    stopWatchingHangUp();
    destroySource(writeSource_);
    stopTimers();
    if (stream_) closeStream();
    g_clear_object(&socket_);
}

// True only for a connection that never had a byte: nothing ever received, nothing buffered, and
// no bytes waiting on the socket.
bool Connection::silent() const {
    return !everReceived_ && in_.empty() && g_socket_get_available_bytes(socket_) <= 0;
}

// Reading

void Connection::startReading() {
    // A read source in place means a read already waits for readiness, which readAvailable's loop
    // relies on.
    if (readSource_ || state_ == State::closed) return;
    readSource_ = g_pollable_input_stream_create_source(input_, nullptr);
    g_source_set_callback(readSource_, G_SOURCE_FUNC(+[](GObject*, gpointer data) -> gboolean {
                              auto& connection = *static_cast<Connection*>(data);
                              // The source removes itself by returning G_SOURCE_REMOVE, so only
                              // the reference is dropped; clearing readSource_ first lets
                              // readAvailable loop and start a new source.
                              g_source_unref(std::exchange(connection.readSource_, nullptr));
                              // Holds the connection through readAvailable, which may end in abort
                              // and the server's last reference going.
                              const auto keep = connection.shared_from_this();
                              connection.readAvailable();
                              return G_SOURCE_REMOVE;
                          }),
                          this, nullptr);
    g_source_attach(readSource_, g_main_context_get_thread_default());
}

void Connection::stopReading() {
    destroySource(readSource_);
}

// Reads until the socket would block, the connection no longer wants bytes (a request under way
// whose body is not being read, or is paused), or kMostBytesReadPerTurn is passed.
void Connection::readAvailable() {
    char buffer[kReadBytes];
    size_t read = 0;
    while (state_ != State::closed && !readSource_) {
        const bool wanted = state_ == State::head || (readingBody_ && !bodyPaused_);
        if (!wanted) return;
        if (read >= kMostBytesReadPerTurn) {
            // The rest in the loop's next turn: its timers and the other
            // connections first.
            later(shared_from_this(), [](Connection& connection) { connection.readAvailable(); });
            return;
        }
        GError* error = nullptr;
        const gssize count = g_pollable_input_stream_read_nonblocking(input_, buffer, sizeof buffer,
                                                                      nullptr, &error);
        if (count > 0) {
            read += size_t(count);
            received(std::string_view(buffer, size_t(count)));
            continue;
        }
        // Only WOULD_BLOCK waits for more; a count of zero with no error (end of stream) and every
        // other error fall to clientWent.
        const bool again = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
        g_clear_error(&error);
        if (again) {
            startReading();
            return;
        }
        // The client has gone, or the stream broke.
        clientWent();
        return;
    }
}

// Any byte cancels the idle timer; bytes that come while a request is under way and its body is
// not being read stay in in_ for the body or the next head.
void Connection::received(std::string_view bytes) {
    everReceived_ = true;
    stopIdleTimer();
    in_.append(bytes);
    if (state_ == State::head) {
        parseHeads();
    } else if (readingBody_) {
        bodyBytes();
    }
}

void Connection::parseHeads() {
    if (state_ != State::head || in_.empty()) return;
    // Every head has its deadline, from the time its first byte is read
    // (or, for one that came with the request before it, from the time the
    // connection turns to it).
    if (!headDeadline_) {
        std::weak_ptr<Connection> weak = shared_from_this();
        headDeadline_ = core::Timer::schedule(core::RunLoop::current(), kHeadSeconds, false,
                                              [weak](core::Timer&) {
                                                  if (const auto held = weak.lock()) held->abort();
                                              });
    }
    HeadParse parse = headReader_.read(in_);
    // An incomplete head (no head, no refusal) leaves in_ as it is and tells the server how many
    // bytes this connection holds; a read or refused head resets the reader and deadline and
    // reports zero.
    if (!parse.head && parse.refusal == 0) {
        server_.holding(*this, in_.size());
        return;
    }
    headReader_ = HeadReader();
    if (headDeadline_) headDeadline_->invalidate();
    headDeadline_.reset();
    server_.holding(*this, 0);
    // A refusal enters the request state so that answer() accepts it, with no body framing and no
    // keep-alive, so once the refusal is out nextRequest closes the connection.
    if (!parse.head) {
        // Nothing after a head that could not be read can be read either.
        in_.clear();
        state_ = State::request;
        bodyFraming_ = Framing::none;
        keepAlive_ = false;
        stopReading();
        refuse(parse.refusal, {}, true);
        return;
    }
    // Bytes past the head stay in in_: the start of the body, or of a pipelined next head.
    in_.erase(0, parse.consumed);
    RequestHead head = std::move(*parse.head);
    state_ = State::request;
    keepAlive_ = head.keepAlive;
    bodyFraming_ = head.framing;
    bodyLeft_ = head.framing == Framing::length ? head.length : 0;
    bodyBytesRead_ = 0;
    bodyDataRead_ = 0;
    chunked_ = ChunkedReader();
    // Reading stops while the server handles the request; the hang-up watch instead notices a
    // client that leaves before the answer.
    stopReading();
    watchHangUp();
    server_.handle(shared_from_this(), std::move(head));
}

// With no body framing or outside a request, done runs at once, true only inside a request, and
// piece never. Otherwise piece gets each piece of body data and returns false to refuse the rest,
// and done learns whether the body came whole.
void Connection::readBody(std::function<bool(std::string_view)> piece,
                          std::function<void(bool)> done) {
    if (state_ != State::request || bodyFraming_ == Framing::none) {
        if (done) done(state_ == State::request);
        return;
    }
    bodyPiece_ = std::move(piece);
    bodyDone_ = std::move(done);
    readingBody_ = true;
    bodyPaused_ = false;
    stopWatchingHangUp();
    lastBodyByte_ = core::Clock::current()->monotonicSeconds();
    std::weak_ptr<Connection> weak = shared_from_this();
    // An idle deadline, not a total one: each firing moves itself to kBodyIdleSeconds after the
    // last body byte, and a paused body counts as active. If the limit were 10 seconds with the
    // last byte 3 seconds ago, the timer moves to 7 seconds from now.
    bodyDeadline_ = core::Timer::schedule(
        core::RunLoop::current(), kBodyIdleSeconds, false, [weak](core::Timer& timer) {
            const auto held = weak.lock();
            if (!held) return;
            const double now = core::Clock::current()->monotonicSeconds();
            if (held->bodyPaused_) held->lastBodyByte_ = now;
            if (now - held->lastBodyByte_ < kBodyIdleSeconds) {
                timer.setFireDate(held->lastBodyByte_ + kBodyIdleSeconds);
                return;
            }
            held->endBody(false);
        });
    // What came with the head.
    resumeBody();
}

// Posted rather than run, as its callers may be inside piece or the server's handling; the task
// feeds buffered bytes first and reads the socket only if the body is still wanted.
void Connection::resumeBody() {
    later(shared_from_this(), [](Connection& connection) {
        if (!connection.readingBody_ || connection.bodyPaused_) return;
        if (!connection.in_.empty()) connection.bodyBytes();
        if (connection.readingBody_) connection.readAvailable();
    });
}

// Pausing stops reads but watches for a hang-up, so a client that leaves while the consumer is
// behind is still noticed; resuming restarts the idle clock so the pause is not counted.
void Connection::setBodyPaused(bool paused) {
    if (bodyPaused_ == paused) return;
    bodyPaused_ = paused;
    if (!readingBody_) return;
    if (paused) {
        stopReading();
        watchHangUp();
        return;
    }
    stopWatchingHangUp();
    lastBodyByte_ = core::Clock::current()->monotonicSeconds();
    resumeBody();
}

// An interim 100 Continue goes out only before the final answer's head has begun.
void Connection::sendContinue() {
    if (state_ == State::request && !answering_) enqueue("HTTP/1.1 100 Continue\r\n\r\n");
}

void Connection::bodyBytes() {
    lastBodyByte_ = core::Clock::current()->monotonicSeconds();
    std::string piece;
    size_t taken = 0;
    bool ended = false;
    // At most bodyLeft_ bytes are taken; anything beyond belongs to the next request. E.g.
    // bodyLeft_ 10 with 25 bytes buffered gives a 10-byte piece, leaves 15 in in_, and ends the
    // body.
    if (bodyFraming_ == Framing::length) {
        taken = size_t(std::min<std::int64_t>(bodyLeft_, std::int64_t(in_.size())));
        piece = in_.substr(0, taken);
        bodyLeft_ -= std::int64_t(taken);
        ended = bodyLeft_ == 0;
    } else {
        // taken counts every byte consumed, chunk sizes and CRLFs included, piece only the data;
        // over the whole body their difference is framing, bounded by a fixed allowance plus a
        // multiple of the data. E.g. "3\r\nabc\r\n" consumes 8 bytes, 5 of them framing.
        const auto state = chunked_.feed(in_, piece, taken);
        bodyDataRead_ += std::int64_t(piece.size());
        const std::int64_t framing = bodyBytesRead_ + std::int64_t(taken) - bodyDataRead_;
        if (state == ChunkedReader::State::malformed ||
            framing > kMostFramingBytes + kMostFramingBytesPerDataByte * bodyDataRead_) {
            in_.clear();
            endBody(false);
            return;
        }
        ended = state == ChunkedReader::State::ended;
    }
    in_.erase(0, taken);
    bodyBytesRead_ += std::int64_t(taken);
    // taken > 0 keeps a feed that consumed nothing from calling piece.
    if (taken > 0 && bodyPiece_ && !bodyPiece_(piece)) {
        // Refused: the rest stays unread, and the connection ends after the
        // answer.
        readingBody_ = false;
        keepAlive_ = false;
        stopReading();
        if (bodyDeadline_) bodyDeadline_->invalidate();
        bodyDeadline_.reset();
        bodyPiece_ = nullptr;
        bodyDone_ = nullptr;
        // With its answer out already, the connection ends now.
        if (answering_ || request_) {
            watchHangUp();
        } else {
            closeGracefully();
        }
        return;
    }
    if (ended) {
        // No body framing marks the body read whole, which answer() and nextRequest() take as
        // leave to keep the connection alive.
        bodyFraming_ = Framing::none;
        endBody(true);
    }
}

// Does nothing once the body has ended. done is moved out before abort, and keep holds the
// connection until done has run; a body that did not come whole aborts the connection, as its
// remaining bytes cannot be told from a next head.
void Connection::endBody(bool whole) {
    if (!readingBody_) return;
    readingBody_ = false;
    bodyPaused_ = false;
    stopReading();
    if (bodyDeadline_) bodyDeadline_->invalidate();
    bodyDeadline_.reset();
    bodyPiece_ = nullptr;
    auto done = std::move(bodyDone_);
    const auto keep = shared_from_this();
    if (!whole) {
        abort();
    } else {
        watchHangUp();
    }
    if (done) done(whole);
}

// Hang-ups while a request is under way

void Connection::watchHangUp() {
    if (hangUpSource_ || state_ == State::closed) return;
    // Polls the raw descriptor for POLLRDHUP, hang-up or error rather than readability, so bytes
    // pipelined after a request don't count as leaving; only the client's half-close or a reset
    // do.
    hangUpSource_ = g_unix_fd_source_new(g_socket_get_fd(socket_),
                                         GIOCondition(POLLRDHUP | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(hangUpSource_,
                          G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
                              auto& connection = *static_cast<Connection*>(data);
                              g_source_unref(std::exchange(connection.hangUpSource_, nullptr));
                              const auto keep = connection.shared_from_this();
                              connection.clientWent();
                              return G_SOURCE_REMOVE;
                          }),
                          this, nullptr);
    g_source_attach(hangUpSource_, g_main_context_get_thread_default());
}

void Connection::stopWatchingHangUp() {
    destroySource(hangUpSource_);
}

void Connection::clientWent() {
    if (state_ == State::closed) return;
    const auto keep = shared_from_this();
    // abort leaves readingBody_ as it is; endBody then finds the connection closed already and
    // tells the body's consumer it did not come whole.
    const bool hadBody = readingBody_;
    abort();
    if (hadBody) endBody(false);
}

// Writing

void Connection::enqueue(std::string_view bytes) {
    if (state_ == State::closed || bytes.empty()) return;
    stage(bytes);
    flush();
}

// Once everything staged is written the buffer is emptied before appending, instead of growing
// behind outOffset_.
void Connection::stage(std::string_view bytes) {
    if (outOffset_ > 0 && outOffset_ == out_.size()) {
        out_.clear();
        outOffset_ = 0;
    }
    out_.append(bytes);
}

// Writes pieces of at most kWriteBytes until the stream would block, then waits on a write source;
// any other write error is reported as the client leaving in a later turn, as flush may run inside
// a caller still using the connection.
void Connection::flush() {
    if (writeSource_ || state_ == State::closed) return;
    bool wrote = false;
    while (outOffset_ < out_.size()) {
        GError* error = nullptr;
        const size_t size = std::min(out_.size() - outOffset_, kWriteBytes);
        const gssize count = g_pollable_output_stream_write_nonblocking(
            output_, out_.data() + outOffset_, size, nullptr, &error);
        if (count > 0) {
            outOffset_ += size_t(count);
            wrote = true;
            continue;
        }
        const bool again = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
        g_clear_error(&error);
        if (!again) {
            later(shared_from_this(), [](Connection& connection) { connection.clientWent(); });
            return;
        }
        writeSource_ = g_pollable_output_stream_create_source(output_, nullptr);
        g_source_set_callback(writeSource_, G_SOURCE_FUNC(+[](GObject*, gpointer data) -> gboolean {
                                  auto& connection = *static_cast<Connection*>(data);
                                  g_source_unref(std::exchange(connection.writeSource_, nullptr));
                                  const auto keep = connection.shared_from_this();
                                  connection.flush();
                                  return G_SOURCE_REMOVE;
                              }),
                              this, nullptr);
        g_source_attach(writeSource_, g_main_context_get_thread_default());
        break;
    }
    // Written bytes are erased from the front only past 1 MiB and when they are over half the
    // buffer. E.g. 1.5 MiB written of 2 MiB staged are erased; 1.5 MiB of 4 MiB wait.
    if (outOffset_ > (size_t(1) << 20) && outOffset_ * 2 > out_.size()) {
        out_.erase(0, outOffset_);
        outOffset_ = 0;
    }
    // The serving request hears that bytes went out after what runs now, not from inside flush.
    if (wrote && request_) {
        later(shared_from_this(), [](Connection& connection) {
            if (connection.request_) connection.request_->wrote();
        });
    }
    if (outOffset_ == out_.size()) flushed();
}

// Runs once the buffer is empty: a pending writeThen callback comes first and replaces the rest;
// otherwise a broken-off answer resets the connection, and an answer whose last bytes are out
// ends.
void Connection::flushed() {
    if (auto then = std::move(whenFlushed_)) {
        then();
        return;
    }
    if (breaking_) {
        reset();
        return;
    }
    if (answerEnding_) answerEnded();
}

// then runs once everything staged, these bytes included, is written; with no bytes and nothing
// pending it runs at once.
void Connection::writeThen(std::string bytes, std::function<void()> then) {
    whenFlushed_ = std::move(then);
    if (bytes.empty()) {
        flush();
        if (outOffset_ == out_.size()) flushed();
        return;
    }
    enqueue(bytes);
}

// One answer per request. The framing decides the fields added: Content-Length or chunked
// Transfer-Encoding unless present, and Connection: close whenever the connection will not be kept
// alive and the fields do not already list close.
void Connection::answer(int status, const std::optional<std::string>& reason,
                        core::HTTPHeaders fields, Framing framing, std::int64_t length,
                        std::string_view version) {
    if (state_ != State::request || answering_) return;
    answering_ = true;
    answerFraming_ = framing;
    answerLeft_ = framing == Framing::length ? length : 0;
    if (framing == Framing::length && !fields.contains("Content-Length"))
        fields.add("Content-Length", std::to_string(length));
    if (framing == Framing::chunked && !fields.contains("Transfer-Encoding"))
        fields.add("Transfer-Encoding", "chunked");
    // A body not read to its end yet ends the connection after the answer.
    if (bodyFraming_ != Framing::none && !dropBody_) keepAlive_ = false;
    if (framing == Framing::close) {
        // Its end is the connection's, which needs no word of its own.
        keepAlive_ = false;
    } else if (const auto listed = connectionTokens(fields);
               !keepAlive_ && std::find(listed.begin(), listed.end(), "close") == listed.end()) {
        fields.set("Connection", "close");
    }
    // No framing or a zero length means the head is the whole answer; it is written at once and,
    // if fully out, the answer ends here.
    answerEnding_ = framing == Framing::none || (framing == Framing::length && length == 0);
    if (!answerEnding_) {
        // The body's first bytes are mostly at hand in this same turn: the
        // head waits for them, so that the client reads both at once.
        stage(answerHead(status, reason, fields, version));
        // If nothing sent body bytes by then, the head goes out alone.
        later(shared_from_this(), [](Connection& connection) {
            if (connection.outOffset_ < connection.out_.size()) connection.flush();
        });
        return;
    }
    enqueue(answerHead(status, reason, fields, version));
    if (outOffset_ == out_.size()) flushed();
}

// Ignored outside an answer, after its end was declared, or while breaking off. With a length,
// bytes past it are cut: answerLeft_ 4 and 10 bytes sent writes 4, and the answer ends once they
// are out.
void Connection::send(std::string_view bytes) {
    if (!answering_ || answerEnding_ || breaking_ || bytes.empty()) return;
    if (answerFraming_ == Framing::length) {
        bytes = bytes.substr(0, size_t(std::min<std::int64_t>(answerLeft_, bytes.size())));
        answerLeft_ -= std::int64_t(bytes.size());
        // The client has the whole answer once these are out.
        answerEnding_ = answerLeft_ == 0;
        enqueue(bytes);
    } else if (answerFraming_ == Framing::chunked) {
        enqueue(chunkOf(bytes));
    } else if (answerFraming_ == Framing::close) {
        enqueue(bytes);
    }
}

// A length answer short of its declared bytes is broken off instead, so the client cannot take it
// as whole; a chunked one gets its last chunk, and the others end once the buffer is empty.
void Connection::finish() {
    if (!answering_ || answerEnding_ || breaking_) return;
    if (answerFraming_ == Framing::length && answerLeft_ > 0) return breakOff();
    answerEnding_ = true;
    if (answerFraming_ == Framing::chunked) {
        enqueue(kLastChunk);
    } else if (outOffset_ == out_.size()) {
        flushed();
    }
}

// breaking_ makes flushed() reset the connection once what is staged is out, so the client sees an
// abrupt end.
void Connection::breakOff() {
    if (state_ == State::closed || breaking_) return;
    breaking_ = true;
    answerEnding_ = false;
    // The start of a chunk that never comes: no client reads that as whole.
    if (answering_ && answerFraming_ == Framing::chunked) {
        enqueue("1\r\n");
    } else if (outOffset_ == out_.size()) {
        flushed();
    }
}

// With no answer begun, the client gets one NUL byte, which starts no status line, and then the
// connection's end.
void Connection::fail() {
    if (state_ != State::request) return;
    if (answering_) return breakOff();
    answering_ = true;  // nothing else answers it
    keepAlive_ = false;
    writeThen(std::string(1, '\0'), [weak = weak_from_this()] {
        if (const auto held = weak.lock()) held->closeGracefully();
    });
}

// Closes without a byte of answer when none has begun; an answer under way is broken off.
void Connection::endUnanswered() {
    if (state_ != State::request) return;
    if (answering_) return breakOff();
    answering_ = true;  // nothing else answers it
    keepAlive_ = false;
    closeGracefully();
}

// Answers with an empty body: 204, 304 and 1xx carry none, the others say Content-Length: 0. E.g.
// refuse(400, {}, true) sends 400 with Content-Length 0 and Connection: close.
void Connection::refuse(unsigned status, core::HTTPHeaders fields, bool close) {
    if (close) keepAlive_ = false;
    const bool bodiless = status == 204 || status == 304 || (status >= 100 && status < 200);
    answer(int(status), std::nullopt, std::move(fields), bodiless ? Framing::none : Framing::length,
           0);
}

void Connection::answerEnded() {
    answerEnding_ = false;
    answering_ = false;
    // Told after what runs now, as the next request may follow.
    if (auto request = std::move(request_))
        core::RunLoop::current().post([request] { request->answered(); });
    // nextRequest also runs in a later turn, never from inside the write that finished the answer.
    later(shared_from_this(), [](Connection& connection) { connection.nextRequest(); });
}

// An unread body is drained first when dropBody_ asks for it, or else ends the connection, since
// its bytes would be read as the next head; otherwise heads are read again, with a shorter idle
// time after closeSoon_ was set.
void Connection::nextRequest() {
    if (state_ != State::request || answering_) return;
    if (dropBody_ && keepAlive_ && bodyFraming_ != Framing::none) return dropBody();
    stopWatchingHangUp();
    if (!keepAlive_ || bodyFraming_ != Framing::none) {
        closeGracefully();
        return;
    }
    state_ = State::head;
    breaking_ = false;
    dropBody_ = false;
    const bool soon = std::exchange(closeSoon_, false);
    if (in_.empty()) startIdleTimer(soon ? kClosedOriginIdleSeconds : clientIdleSeconds());
    parseHeads();
    // The client's next request is often already here: read it now rather
    // than in the loop's next turn.
    if (state_ == State::head) readAvailable();
}

// Discards the rest of the body, refusing it once bodyBytesRead_ passes kMostRequestBodyBytes,
// which ends the connection; a whole body leads back to nextRequest with no body framing left.
void Connection::dropBody() {
    dropBody_ = false;
    // Its framing counts with its data.
    readBody([this](std::string_view) { return bodyBytesRead_ <= kMostRequestBodyBytes; },
             [weak = std::weak_ptr<Connection>(shared_from_this())](bool whole) {
                 if (const auto connection = weak.lock(); connection && whole)
                     connection->nextRequest();
             });
}

// Held until the answer ends, the connection closes, or take() hands the socket on; it hears
// answered or hungUp accordingly, and nothing on take().
void Connection::serve(std::shared_ptr<Request> request) {
    request_ = std::move(request);
}

// Ending

void Connection::closeGracefully() {
    // A body still unread goes through linger, handing the socket to the server instead of closing
    // it, as closing a socket with unread bytes makes the kernel send a reset that can cost the
    // client the answer.
    if (state_ == State::closed) return;
    if (bodyFraming_ != Framing::none) {
        linger();
        return;
    }
    // A TLS connection says it ends; a plain one ends its half.
    (void)g_socket_shutdown(socket_, FALSE, TRUE, nullptr);
    abort();
}

// Half-closes only the sending side, so the client reads the answer and its end while the server
// holds the socket; the request is told answered, not hungUp.
void Connection::linger() {
    GIOStream* stream = std::exchange(stream_, nullptr);
    (void)g_socket_shutdown(socket_, FALSE, TRUE, nullptr);
    state_ = State::closed;
    stopReading();
    stopWatchingHangUp();
    destroySource(writeSource_);
    stopTimers();
    if (auto request = std::move(request_))
        core::RunLoop::current().post([request] { request->answered(); });
    // The server has the socket from here, and counts it until it closes.
    server_.linger(stream, socket_);
    server_.connectionClosed(*this);
}

// Shuts both directions and closes the stream at once; unlike linger, the request under way is
// told hungUp.
void Connection::abort() {
    if (state_ == State::closed) return;
    state_ = State::closed;
    stopReading();
    stopWatchingHangUp();
    destroySource(writeSource_);
    stopTimers();
    if (!g_socket_is_closed(socket_)) (void)g_socket_shutdown(socket_, TRUE, TRUE, nullptr);
    closeStream();
    // A request under way hears it after what runs now.
    if (auto request = std::move(request_))
        core::RunLoop::current().post([request] { request->hungUp(); });
    server_.connectionClosed(*this);
}

// SO_LINGER on with zero time makes the close send a reset and discard unsent bytes, so the client
// sees the connection fail rather than end.
void Connection::reset() {
    if (state_ == State::closed) return;
    const struct ::linger hard { 1, 0 };
    (void)setsockopt(g_socket_get_fd(socket_), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    // Closed before anything shuts it: a shutdown would send its end first.
    (void)g_socket_close(socket_, nullptr);
    abort();
}

// Hands the stream, a new socket reference and any buffered bytes to the caller, closing this
// connection without closing them; the request is dropped untold.
Connection::Taken Connection::take() {
    Taken taken{std::exchange(stream_, nullptr), G_SOCKET(g_object_ref(socket_)), std::move(in_)};
    in_.clear();
    state_ = State::closed;
    stopReading();
    stopWatchingHangUp();
    destroySource(writeSource_);
    stopTimers();
    request_.reset();
    server_.connectionClosed(*this);
    return taken;
}

void Connection::closeStream() {
    if (!stream_) return;
    // On this thread, at once: the socket is shut first, so that nothing
    // (a TLS alert) waits for the client.
    if (!g_socket_is_closed(socket_)) (void)g_socket_shutdown(socket_, TRUE, TRUE, nullptr);
    (void)g_io_stream_close(stream_, nullptr, nullptr);
    g_clear_object(&stream_);
}

// Timers

void Connection::startIdleTimer(double seconds) {
    stopIdleTimer();
    // Aborts only a connection still waiting for a head with nothing buffered, as a begun head has
    // its own deadline; 2.5 seconds becomes 2500 ms.
    idleSource_ = g_timeout_source_new(guint(seconds * 1000));
    g_source_set_callback(
        idleSource_,
        +[](gpointer data) -> gboolean {
            auto& connection = *static_cast<Connection*>(data);
            g_source_unref(std::exchange(connection.idleSource_, nullptr));
            const auto keep = connection.shared_from_this();
            if (connection.state_ == State::head && connection.in_.empty()) connection.abort();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(idleSource_, g_main_context_get_thread_default());
}

void Connection::stopIdleTimer() {
    destroySource(idleSource_);
}

// The head and body deadlines are invalidated before release, so a firing already due does
// nothing.
void Connection::stopTimers() {
    stopIdleTimer();
    if (headDeadline_) headDeadline_->invalidate();
    headDeadline_.reset();
    if (bodyDeadline_) bodyDeadline_->invalidate();
    bodyDeadline_.reset();
}

}  // namespace web::proxy
