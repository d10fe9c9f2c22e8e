/*
 * Implements the test origin: the constructor opens an IPv4 listener on a port the kernel picks,
 * adds an IPv6 one on ::1 at the same port when that binds, and starts one acceptor thread that
 * hands each accepted socket to a thread running serve(). serve() reads each request head up to
 * the blank line, frames the body by Transfer-Encoding or Content-Length, logs the request, and
 * answers with the answer given for the longest matching prefix, a WebSocket echo, or an answer
 * made from the target's tag word. Given answers, the log, the open sockets and the connection
 * threads are shared under one mutex. Destruction writes a byte to a wake-up pipe, which ends the
 * acceptor and any held or delayed connection, then shuts down open sockets and joins every thread
 * before closing descriptors.
 */
#include "RawOrigin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace testsupport {

namespace {

// Counter behind newRun(); atomic so runs made from several threads still get distinct numbers,
// starting at 1.
std::atomic<unsigned> runs{0};

// Both ends go to std::equal, so strings of unequal length compare unequal; the cast to unsigned
// char keeps tolower defined for bytes above 0x7F.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Tries every window of word's length, so an empty word matches any text; it finds a token such as
// "chunked" anywhere, so "gzip, Chunked" counts as chunked.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t at = 0; at + word.size() <= text.size(); ++at)
        if (equalsIgnoringCase(text.substr(at, word.size()), word)) return true;
    return false;
}

// Strips only spaces and tabs; e.g. " a b\t" becomes "a b".
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Bitwise CRC-32 with the reflected polynomial, an all-ones start and a final inversion, the
// checksum each PNG chunk carries.
std::uint32_t crc32Of(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c ^= std::uint8_t(byte);
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG lengths, dimensions and CRCs are written; 1 becomes 00 00 00
// 01.
void appendBigEndian(std::string& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((value >> shift) & 0xFF);
}

// One grey RGB pixel, in a stored (uncompressed) deflate block.
std::string onePixelPng() {
    std::string png = "\x89PNG\r\n\x1a\n";
    // Each chunk is its data length, then type and data, then the CRC of type and data together;
    // the length is not covered by the CRC.
    const auto chunk = [&png](std::string_view type, const std::string& data) {
        appendBigEndian(png, std::uint32_t(data.size()));
        const std::string typed = std::string(type) + data;
        png += typed;
        appendBigEndian(png, crc32Of(typed));
    };
    std::string header;
    // Width 1 and height 1, followed by the remaining five header bytes as given.
    appendBigEndian(header, 1);
    appendBigEndian(header, 1);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", header);
    const std::string raw("\x00\x80\x80\x80", 4);  // filter byte, then the pixel
    // raw follows the fixed leading bytes unchanged, as a stored block carries its data as it is.
    std::string deflated("\x78\x01\x01\x04\x00\xFB\xFF", 7);
    deflated += raw;
    // Adler-32 of the uncompressed bytes (sums start at 1 and 0, modulo 65521), appended
    // big-endian to close the zlib stream.
    std::uint32_t a = 1, b = 0;
    for (const char byte : raw) {
        a = (a + std::uint8_t(byte)) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(deflated, (b << 16) | a);
    chunk("IDAT", deflated);
    chunk("IEND", "");
    return png;
}

// The bytes as a JavaScript string literal's inside, each byte one
// character (as Latin-1 reads them).
std::string scriptText(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr(" ._~-", c)) {
            text += c;
        } else {
            text += "\\u00";
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
    }
    return text;
}

// SHA-1 of the client's key with the handshake's fixed suffix appended, then Base64; the 20-byte
// digest encodes to 28 characters plus a terminator, inside the 64-byte buffer.
std::string websocketAccept(const std::string& key) {
    const std::string keyed = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(keyed.data(), keyed.size(), digest, &length, EVP_sha1(), nullptr);
    std::array<unsigned char, 64> encoded{};
    const int size = EVP_EncodeBlock(encoded.data(), digest, int(length));
    return std::string(reinterpret_cast<const char*>(encoded.data()), size_t(size));
}

// The tag's word: "fetch" of "/run3/fetch-12/x".
std::string tagWord(std::string_view target) {
    if (target.empty() || target.front() != '/') return {};
    // The run folder is skipped: in "/run3/img-12/x" the second slash is at 5, the segment is
    // "img-12" and the word stops at the first hyphen or digit, giving "img"; "/run3/redir-4-to"
    // gives "redir".
    const size_t second = target.find('/', 1);
    if (second == std::string_view::npos) return {};
    std::string_view tag = target.substr(second + 1);
    // A query also ends the segment, so "/run1/fetch?x" gives "fetch"; a target not starting with
    // '/' or without a second slash has no word.
    tag = tag.substr(0, tag.find_first_of("/?"));
    return std::string(tag.substr(0, tag.find_first_of("-0123456789")));
}

}  // namespace

// Linear search returning the first match, so a repeated name yields its earliest value; the
// pointer is into fields and stays valid only while fields is unchanged.
const std::string* RawRequest::field(std::string_view name) const {
    for (const auto& [fieldName, value] : fields)
        if (equalsIgnoringCase(fieldName, name)) return &value;
    return nullptr;
}

// Every part goes through printable(), so CR, LF and other control bytes show as \xHH; only the
// first 512 body bytes are shown.
std::string RawRequest::describe() const {
    std::string text = RawOrigin::printable(method + " " + target + " " + version);
    for (const auto& [name, value] : fields)
        text += "\n    " + RawOrigin::printable(name) + ": " + RawOrigin::printable(value);
    if (!body.empty()) text += "\n    (body) " + RawOrigin::printable(body.substr(0, 512));
    return text;
}

// Same CORS wildcard and no-store as made answers carry, so a page can be read from any origin and
// is never served from cache.
RawAnswer RawAnswer::html(std::string page) {
    return {"HTTP/1.1 200 OK",
            {{"Content-Type", "text/html; charset=utf-8"},
             {"Access-Control-Allow-Origin", "*"},
             {"Cache-Control", "no-store"}},
            std::move(page)};
}

// statusLine, fields and body stay empty; serve() checks bytes first and sends them verbatim, so
// the others are not used.
RawAnswer RawAnswer::raw(std::string bytes) {
    RawAnswer answer;
    answer.bytes = std::move(bytes);
    return answer;
}

class RawOrigin::Impl {
public:
    // On any setup failure the constructor returns early: port_ stays 0 and no acceptor starts,
    // and the destructor then skips the wake-up and join.
    explicit Impl(bool everyLoopbackAddress) : everyLoopbackAddress_(everyLoopbackAddress) {
        if (::pipe2(wake_, O_CLOEXEC) != 0) return;
        listeners_[0] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listeners_[0], SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Value-initialised, so sin_port is 0 and the kernel chooses a free port, which
        // getsockname reads back below.
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        // Every address of the machine's, but connections to none outside
        // 127.0.0.0/8 are served (serve()).
        v4.sin_addr.s_addr = htonl(everyLoopbackAddress ? INADDR_ANY : INADDR_LOOPBACK);
        if (::bind(listeners_[0], reinterpret_cast<sockaddr*>(&v4), sizeof v4) != 0 ||
            ::listen(listeners_[0], 128) != 0)
            return;
        socklen_t size = sizeof v4;
        ::getsockname(listeners_[0], reinterpret_cast<sockaddr*>(&v4), &size);
        port_ = ntohs(v4.sin_port);
        // IPV6_V6ONLY is set before bind, keeping this socket to IPv6 traffic at the IPv4
        // listener's port.
        listeners_[1] = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::setsockopt(listeners_[1], IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        ::setsockopt(listeners_[1], SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        v6.sin6_port = htons(std::uint16_t(port_));
        // A failed socket, bind or listen drops IPv6 only: listeners_[1] becomes -1, which
        // hasIPv6() and acceptLoop() both test.
        if (listeners_[1] < 0 ||
            ::bind(listeners_[1], reinterpret_cast<sockaddr*>(&v6), sizeof v6) != 0 ||
            ::listen(listeners_[1], 128) != 0) {
            if (listeners_[1] >= 0) ::close(listeners_[1]);
            listeners_[1] = -1;
        }
        // Started last, so acceptLoop sees both listener descriptors in their final state.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    // The wake byte is never read, so the pipe stays readable: it ends the acceptor's poll and
    // also every held or delayed connection waiting on wake_[0].
    ~Impl() {
        if (acceptor_.joinable()) {
            const char byte = 0;
            (void)!::write(wake_[1], &byte, 1);
            acceptor_.join();
        }
        // shutdown, not close, wakes connection threads blocked in recv or send while each thread
        // still owns its descriptor and closes it on the way out.
        std::vector<std::thread> connections;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
            connections.swap(connections_);
        }
        // Joined outside the lock: each connection thread takes mutex_ as it exits, so joining
        // while holding it would deadlock.
        for (auto& connection : connections) connection.join();
        // Listeners and the pipe are closed only after every thread is joined, because those
        // threads poll wake_[0].
        for (const int fd : {listeners_[0], listeners_[1], wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] bool hasIPv6() const { return listeners_[1] >= 0; }

    // A later call with the same prefix replaces the earlier answer; serve() looks answers up per
    // request, so a change applies to requests arriving after it.
    void answer(std::string prefix, RawAnswer answer) {
        const std::lock_guard lock(mutex_);
        answers_[std::move(prefix)] = std::move(answer);
    }

    // Matches are copied out under the lock, so the result stays valid while connections keep
    // logging; order is the order serve() logged them in.
    [[nodiscard]] std::vector<RawRequest> log(const std::string& prefix) const {
        const std::lock_guard lock(mutex_);
        std::vector<RawRequest> found;
        for (const auto& request : log_)
            if (request.target.starts_with(prefix)) found.push_back(request);
        return found;
    }

private:
    // watched holds the wake-up pipe first and then up to two listeners, so three slots suffice.
    void acceptLoop() {
        for (;;) {
            std::array<pollfd, 3> watched{};
            size_t count = 0;
            watched[count++] = {wake_[0], POLLIN, 0};
            for (const int fd : listeners_)
                if (fd >= 0) watched[count++] = {fd, POLLIN, 0};
            // A poll interrupted by a signal is retried; any other failure ends accepting while
            // existing connections keep running.
            if (::poll(watched.data(), count, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Any event on the pipe, readable or error, ends the loop before more connections are
            // accepted.
            if (watched[0].revents) return;
            for (size_t i = 1; i < count; ++i) {
                if (!(watched[i].revents & POLLIN)) continue;
                const int fd = ::accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                // A failed accept, such as a client that already reset, is skipped.
                if (fd < 0) continue;
                const bool v6 = watched[i].fd == listeners_[1];
                const std::lock_guard lock(mutex_);
                if (stopping_) {
                    ::close(fd);
                    continue;
                }
                // The descriptor is recorded before its thread starts, under the same lock its
                // exit takes, so the destructor's shutdown sees a descriptor only while it is
                // open.
                open_.insert(fd);
                // The thread removes its descriptor from open_ and closes it under the lock, so no
                // shutdown can reach a number reused by a later socket.
                connections_.emplace_back([this, fd, v6] {
                    serve(fd, v6);
                    const std::lock_guard lock(mutex_);
                    open_.erase(fd);
                    ::close(fd);
                });
            }
        }
    }

    // One recv of up to 64 KiB appended per call; false on end of stream or error, retrying only
    // on EINTR.
    static bool readMore(int fd, std::string& buffer) {
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            buffer.append(chunk, size_t(got));
            return true;
        }
    }

    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; a short
    // send continues from where it stopped.
    static bool sendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            bytes.remove_prefix(size_t(sent));
        }
        return true;
    }

    // count bytes from the buffer, reading as needed.
    static std::optional<std::string> take(int fd, std::string& buffer, size_t count) {
        // Fails if the stream ends first; bytes beyond count stay in buffer for the next frame or
        // request.
        while (buffer.size() < count)
            if (!readMore(fd, buffer)) return std::nullopt;
        std::string taken = buffer.substr(0, count);
        buffer.erase(0, count);
        return taken;
    }

    // The request's body, read and dropped as its head frames it.
    static bool dropBody(int fd, std::string& buffer, const RawRequest& request) {
        // Chunked wins over Content-Length, as in serve(); a length that does not parse as a
        // number counts as 0 and drops nothing.
        const std::string* encoding = request.field("Transfer-Encoding");
        if (encoding && containsIgnoringCase(*encoding, "chunked"))
            return chunkedBody(fd, buffer).has_value();
        const std::string* length = request.field("Content-Length");
        // Drops from buffer first and reads only when it is empty; e.g. 100 left with 40 buffered
        // drops 40, then reads for the other 60.
        for (size_t left = length ? std::strtoull(length->c_str(), nullptr, 10) : 0; left > 0;) {
            if (buffer.empty() && !readMore(fd, buffer)) return false;
            const size_t dropped = std::min(left, buffer.size());
            buffer.erase(0, dropped);
            left -= dropped;
        }
        return true;
    }

    // The line ends at CRLF, which is removed; more than kMostHeadBytes without one fails instead
    // of buffering without bound.
    static std::optional<std::string> takeLine(int fd, std::string& buffer) {
        size_t end;
        while ((end = buffer.find("\r\n")) == std::string::npos) {
            if (buffer.size() > kMostHeadBytes || !readMore(fd, buffer)) return std::nullopt;
        }
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        return line;
    }

    static std::optional<std::string> chunkedBody(int fd, std::string& buffer) {
        std::string body;
        for (;;) {
            const auto line = takeLine(fd, buffer);
            if (!line) return std::nullopt;
            // strtoul stops at the first non-hex byte, so "1a;ext=x" reads as 26 and chunk
            // extensions are ignored; each chunk is taken with its trailing CRLF (size + 2) and
            // only size bytes kept, so "5\r\nhello\r\n0\r\n\r\n" gives "hello".
            const size_t size = std::strtoul(line->c_str(), nullptr, 16);
            // Zero, including a size line with no hex digits at all, ends the chunks.
            if (size == 0) break;
            const auto data = take(fd, buffer, size + 2);
            if (!data) return std::nullopt;
            body += data->substr(0, size);
        }
        for (;;) {  // trailers, up to the empty line
            const auto line = takeLine(fd, buffer);
            if (!line) return std::nullopt;
            // Trailer lines are read and discarded; only the blank line ends the body.
            if (line->empty()) return body;
        }
    }

    // head excludes the blank line, so the last field line has no CRLF; the request line splits at
    // its first and last spaces, so "GET /a b HTTP/1.1" keeps "/a b" as the target.
    static std::optional<RawRequest> parseHead(std::string_view head, bool v6) {
        RawRequest request;
        request.overIPv6 = v6;
        const size_t lineEnd = std::min(head.find("\r\n"), head.size());
        const std::string_view line = head.substr(0, lineEnd);
        const size_t first = line.find(' ');
        const size_t last = line.rfind(' ');
        // A request line with fewer than two spaces is rejected, which ends the connection.
        if (first == std::string_view::npos || last == first) return std::nullopt;
        request.method = std::string(line.substr(0, first));
        request.target = std::string(line.substr(first + 1, last - first - 1));
        request.version = std::string(line.substr(last + 1));
        size_t at = lineEnd + 2;
        while (at < head.size()) {
            size_t end = head.find("\r\n", at);
            if (end == std::string_view::npos) end = head.size();
            const std::string_view fieldLine = head.substr(at, end - at);
            // Lines without a colon are skipped; names keep their case and any blanks before the
            // colon.
            at = end + 2;
            const size_t colon = fieldLine.find(':');
            if (colon == std::string_view::npos) continue;
            request.fields.emplace_back(std::string(fieldLine.substr(0, colon)),
                                        std::string(trimmed(fieldLine.substr(colon + 1))));
        }
        return request;
    }

    void serve(int fd, bool v6) {
        if (everyLoopbackAddress_ && !v6) {
            sockaddr_in local{};
            socklen_t size = sizeof local;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
                (ntohl(local.sin_addr.s_addr) >> 24) != 127)
                return;
        }
        std::string buffer;
        // One turn per request on the connection; bytes of a pipelined next request stay in buffer
        // across turns.
        for (;;) {
            size_t end;
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                // More than kMostHeadBytes without a blank line gets 431 and the connection ends.
                if (buffer.size() > kMostHeadBytes) {
                    (void)sendAll(fd, "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
                    return;
                }
                if (!readMore(fd, buffer)) return;
            }
            // The head is parsed before it is erased together with its four-byte terminator.
            auto request = parseHead(std::string_view(buffer).substr(0, end), v6);
            buffer.erase(0, end + 4);
            if (!request) return;
            // held is checked before any body is read, so the request is logged with an empty body
            // and the client gets nothing until destruction writes the wake byte.
            if (const auto given = givenFor(*request); given && given->held) {
                {
                    const std::lock_guard lock(mutex_);
                    log_.push_back(*request);
                }
                // Until the origin ends (its wake-up stays readable).
                pollfd stop{wake_[0], POLLIN, 0};
                while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
                }
                return;
            }
            // An early answer is sent framed, then the body is discarded; the request is not
            // logged and the loop goes on to the next request.
            if (const auto early = givenFor(*request); early && early->beforeBody) {
                if (!sendAll(fd, withFraming(*request, *early)) || !dropBody(fd, buffer, *request))
                    return;
                continue;
            }
            const std::string* encoding = request->field("Transfer-Encoding");
            if (encoding && containsIgnoringCase(*encoding, "chunked")) {
                auto body = chunkedBody(fd, buffer);
                if (!body) return;
                request->body = std::move(*body);
            } else if (const std::string* length = request->field("Content-Length")) {
                // strtoull of a non-number gives 0, which takes an empty body.
                auto body = take(fd, buffer, std::strtoull(length->c_str(), nullptr, 10));
                if (!body) return;
                request->body = std::move(*body);
            }
            {
                // Logged before answering, so a test that already has its response also finds the
                // request in log().
                const std::lock_guard lock(mutex_);
                log_.push_back(*request);
            }
            const std::string* upgrade = request->field("Upgrade");
            const std::string* key = request->field("Sec-WebSocket-Key");
            // The handshake reuses only the status line of a given answer; its fields and body are
            // not sent.
            if (upgrade && key && containsIgnoringCase(*upgrade, "websocket")) {
                const auto given = givenFor(*request);
                echoWebSocket(fd, buffer, *key,
                              given ? given->statusLine : "HTTP/1.1 101 Switching Protocols");
                return;
            }
            const RawAnswer answer = answerFor(*request);
            if (answer.bytes) {
                // Raw bytes end the connection unless later is set; then poll waits up to
                // laterSeconds, and only a timeout (0, not the wake byte) sends later, e.g. 1.5
                // waits 1500 ms.
                if (!sendAll(fd, *answer.bytes) || answer.later.empty()) return;
                // Unless the origin ends first (its wake-up stays readable).
                pollfd stop{wake_[0], POLLIN, 0};
                if (::poll(&stop, 1, int(answer.laterSeconds * 1000)) == 0)
                    (void)sendAll(fd, answer.later);
                return;
            }
            if (!sendAll(fd, withFraming(*request, answer))) return;
            // Keep-alive only for HTTP/1.1 without Connection: close; HTTP/1.0 closes even if
            // keep-alive was asked for.
            const std::string* connection = request->field("Connection");
            if ((connection && containsIgnoringCase(*connection, "close")) ||
                request->version != "HTTP/1.1")
                return;
        }
    }

    // givenFor returns a copy, so moving from it leaves answers_ intact.
    RawAnswer answerFor(const RawRequest& request) {
        auto given = givenFor(request);
        return given ? std::move(*given) : madeAnswer(request);
    }

    // The answer given for the longest prefix of the request's target.
    std::optional<RawAnswer> givenFor(const RawRequest& request) {
        std::optional<RawAnswer> given;
        size_t longest = 0;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& [prefix, answer] : answers_) {
                // The >= lets an empty prefix match when nothing else has; for "/run1/img-2/x"
                // with prefixes "/run1" and "/run1/img-2" the second wins, and two distinct
                // prefixes of one length cannot both begin the same target.
                if (prefix.size() >= longest && request.target.starts_with(prefix)) {
                    given = answer;
                    longest = prefix.size();
                }
            }
        }
        // Copied under the lock, so a concurrent answer() cannot change it mid-response.
        return given;
    }

    // The answer's status line, fields (with a Content-Length where it
    // needs one) and body.
    static std::string withFraming(const RawRequest& request, const RawAnswer& answer) {
        // A status line containing " 204" or " 304" anywhere counts as bodiless: no Content-Length
        // is added and no body sent, even when body is set.
        const bool bodiless = answer.statusLine.find(" 204") != std::string::npos ||
                              answer.statusLine.find(" 304") != std::string::npos;
        std::string bytes = answer.statusLine + "\r\n";
        bool framed = false;
        for (const auto& [name, value] : answer.fields) {
            bytes += name + ": " + value + "\r\n";
            framed = framed || equalsIgnoringCase(name, "Content-Length") ||
                     equalsIgnoringCase(name, "Transfer-Encoding");
        }
        // Added only when the given fields frame nothing, so a given Content-Length or
        // Transfer-Encoding is sent as it stands, even if it disagrees with the body.
        if (!framed && !bodiless)
            bytes += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        bytes += "\r\n";
        // A HEAD request gets the fields, including a Content-Length of the body's size, but no
        // body.
        if (request.method != "HEAD" && !bodiless) bytes += answer.body;
        return bytes;
    }

    // The 414 check comes before the tag word, so any target over kMostTargetBytes gets it
    // whatever its tag.
    static RawAnswer madeAnswer(const RawRequest& request) {
        RawAnswer answer{"HTTP/1.1 200 OK",
                         {{"Access-Control-Allow-Origin", "*"}, {"Cache-Control", "no-store"}},
                         {}};
        const std::string served = request.method + " " + request.target;
        if (request.target.size() > kMostTargetBytes) {
            answer.statusLine = "HTTP/1.1 414 URI Too Long";
            answer.fields.emplace_back("Content-Type", "text/plain");
            answer.body = "too long";
            return answer;
        }
        const std::string word = tagWord(request.target);
        if (word == "img") {
            // C++ initialises this once even when several connection threads reach it first
            // together.
            static const std::string png = onePixelPng();
            answer.fields.emplace_back("Content-Type", "image/png");
            answer.body = png;
        } else if (word == "script") {
            answer.fields.emplace_back("Content-Type", "text/javascript");
            answer.body = "(window.ran = window.ran || []).push(document.currentScript.src);\n";
        } else if (word == "frame" || word == "nav" || word == "form") {
            answer.fields.emplace_back("Content-Type", "text/html; charset=utf-8");
            // served goes through scriptText, so the method and target, whatever bytes they hold,
            // stay inside the JavaScript string.
            answer.body = "<!doctype html><meta charset=utf-8><body><script>\n"
                          "window.served = \"" +
                          scriptText(served) +
                          "\";\n"
                          "if (parent !== window) parent.postMessage({served, href: "
                          "location.href}, '*');\n</script>\n";
        } else {
            answer.fields.emplace_back("Content-Type", "text/plain; charset=utf-8");
            // The request body follows a line feed only when one was sent, e.g. "POST
            // /run1/fetch-1" then "\nabc".
            answer.body = served + (request.body.empty() ? "" : "\n" + request.body);
        }
        return answer;
    }

    // Sends back every message until the client closes.
    static void echoWebSocket(int fd, std::string& buffer, const std::string& key,
                              const std::string& statusLine) {
        if (!sendAll(fd, statusLine +
                             "\r\nUpgrade: websocket\r\n"
                             "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                             websocketAccept(key) + "\r\n\r\n"))
            return;
        for (;;) {
            // Each frame is two header bytes, then a 16- or 64-bit big-endian length when the
            // 7-bit one is 126 or 127, then a four-byte mask when the mask bit is set.
            const auto head = take(fd, buffer, 2);
            if (!head) return;
            const auto first = std::uint8_t((*head)[0]);
            const auto second = std::uint8_t((*head)[1]);
            std::uint64_t length = second & 0x7F;
            if (length >= 126) {
                const auto extended = take(fd, buffer, length == 126 ? 2 : 8);
                if (!extended) return;
                length = 0;
                for (const char byte : *extended) length = (length << 8) | std::uint8_t(byte);
            }
            // A frame over 64 MiB ends the connection instead of being buffered.
            if (length > (64u << 20)) return;
            std::string mask(4, '\0');
            if (second & 0x80) {
                const auto taken = take(fd, buffer, 4);
                if (!taken) return;
                mask = *taken;
            }
            auto payload = take(fd, buffer, size_t(length));
            if (!payload) return;
            for (size_t i = 0; i < payload->size(); ++i) (*payload)[i] ^= mask[i % 4];
            const std::uint8_t opcode = first & 0x0F;
            std::string frame;
            // A ping (9) is answered as a pong (10) keeping its FIN and reserved bits; other first
            // bytes go back as they came.
            frame += char(opcode == 9 ? (first & 0xF0) | 10 : first);
            // Frames sent back are unmasked, the length byte never having its high bit set; e.g.
            // 300 bytes encode as 126, 0x01, 0x2C.
            if (payload->size() < 126) {
                frame += char(payload->size());
            } else if (payload->size() <= 0xFFFF) {
                frame += char(126);
                frame += char(payload->size() >> 8);
                frame += char(payload->size() & 0xFF);
            } else {
                frame += char(127);
                for (int shift = 56; shift >= 0; shift -= 8)
                    frame += char((std::uint64_t(payload->size()) >> shift) & 0xFF);
            }
            frame += *payload;
            // A received pong is not echoed; a close (8) is echoed and then ends the connection.
            if (opcode != 10 && !sendAll(fd, frame)) return;
            if (opcode == 8) return;
        }
    }

    // Stays 0 when setup fails before the IPv4 listener binds.
    int port_ = 0;
    // IPv4 listener first, IPv6 second or -1.
    int listeners_[2] = {-1, -1};
    const bool everyLoopbackAddress_;
    // The read end is polled by the acceptor and by waiting connections; the destructor writes one
    // byte to the write end.
    int wake_[2] = {-1, -1};
    std::thread acceptor_;

    // Mutable so the const log() can lock it; it guards every member below.
    mutable std::mutex mutex_;
    bool stopping_ = false;
    // Descriptors of connections still being served, for the destructor's shutdown.
    std::set<int> open_;
    std::vector<std::thread> connections_;
    // Keyed by prefix; which answer wins depends only on prefix length, not on map order.
    std::map<std::string, RawAnswer> answers_;
    std::vector<RawRequest> log_;
};

RawOrigin::RawOrigin(bool everyLoopbackAddress)
    : impl_(std::make_unique<Impl>(everyLoopbackAddress)) {}
RawOrigin::~RawOrigin() = default;

int RawOrigin::port() const {
    return impl_->port();
}

bool RawOrigin::hasIPv6() const {
    return impl_->hasIPv6();
}

// Always the IPv4 loopback address, also when ::1 answers too.
std::string RawOrigin::origin() const {
    return "http://127.0.0.1:" + std::to_string(port());
}

void RawOrigin::answer(std::string prefix, RawAnswer answer) {
    impl_->answer(std::move(prefix), std::move(answer));
}

std::vector<RawRequest> RawOrigin::log(const std::string& prefix) const {
    return impl_->log(prefix);
}

// Counts per process, not per origin, so two origins never hand out the same folder; the first
// call gives "/run1".
std::string RawOrigin::newRun() {
    return "/run" + std::to_string(++runs);
}

// Upper-case hex; a tab becomes \x09 and a backslash \x5C, so any backslash in the output starts
// an escape.
std::string RawOrigin::printable(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
    }
    return text;
}

}  // namespace testsupport
