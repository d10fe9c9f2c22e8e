/*
 * Runs URLSession against an in-process LoopbackServer and checks both sides: what the server
 * logged of each request (method, query, headers, body) and what the session reports back (status,
 * headers, body, task state). Each test registers handlers per method and path with on(), fetches
 * through the shared session or one built from a configuration, then reads the server's request
 * log. Paths with no handler answer 404 with "{}", so tests that only inspect the request need no
 * route. The last test spawns a child and compares its inherited descriptors with this process's
 * sockets.
 */
#include "core/URLSession.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "URLPrinting.h"
#include "URLSessionTesting.h"
#include "fixtures/LoopbackServer.h"

namespace {

using core::URLQueryItem;
using core::URLRequest;
using core::URLSession;
using core::URLSessionConfiguration;
using fixtures::LoopbackRequest;
using fixtures::LoopbackResponse;
using fixtures::LoopbackServer;
using testsupport::fetch;

// Answers with the method and body as received, so the reply shows both arrived unchanged.
LoopbackResponse echoBody(const LoopbackRequest& request) {
    return LoopbackResponse::text(request.method + " " + request.body);
}

TEST(URLSessionService, GetCarriesQueryAndHeadersToTheServer) {
    LoopbackServer server;
    server.on("GET", "/search",
              [](const LoopbackRequest&) { return LoopbackResponse::text("ok"); });
    URLSessionConfiguration configuration;
    // Session-wide headers: the request's own X-Token replaces this one, while X-App reaches the
    // server as set.
    configuration.HTTPAdditionalHeaders.set("X-App", "vantor");
    configuration.HTTPAdditionalHeaders.set("X-Token", "from-configuration");
    auto session = URLSession::create(configuration);

    // The query repeats q and ends in a flag with no value. The server must see the raw string
    // untouched and the decoded items in order, with %20 read as a blank and the flag's value
    // absent rather than empty.
    URLRequest request(server.url("/search?q=a%20b&page=2&q=c&flag"));
    request.setValue("X-Token", "first");
    // setValue matches names without regard to case and replaces, so only "second" goes out.
    request.setValue("x-token", "second");
    const auto outcome = fetch(*session, request);
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    EXPECT_EQ(outcome.text(), "ok");

    const auto log = server.requestsTo("/search");
    ASSERT_EQ(log.size(), 1u);
    const LoopbackRequest& seen = log.front();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.rawQuery, "q=a%20b&page=2&q=c&flag");
    const std::vector<URLQueryItem> expected{
        {"q", "a b"}, {"page", "2"}, {"q", "c"}, {"flag", std::nullopt}};
    EXPECT_EQ(seen.query, expected);
    EXPECT_EQ(seen.headers.values("X-TOKEN"), std::vector<std::string>{"second"});
    EXPECT_EQ(seen.header("x-app"), "vantor");
    // No User-Agent was set here, so this is the session's own default.
    EXPECT_EQ(seen.header("User-Agent"), "Vantor/1.0");
    EXPECT_FALSE(seen.headers.contains("Expect"));
}

TEST(URLSessionService, RequestHeadersOverrideTheDefaults) {
    LoopbackServer server;
    URLRequest request(server.url("/"));
    // setValue replaces the default User-Agent; addValue twice keeps both values, sent joined by
    // ", " in the order added.
    request.setValue("User-Agent", "Tester/2");
    request.addValue("Accept-Language", "zh-Hans");
    request.addValue("Accept-Language", "en");
    (void)fetch(*URLSession::shared(), request);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    const auto& seen = log.front();
    EXPECT_EQ(seen.header("user-agent"), "Tester/2");
    EXPECT_EQ(seen.header("Accept-Language"), "zh-Hans, en");
}

TEST(URLSessionService, BodiesOfEveryMethodArriveIntact) {
    LoopbackServer server;
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"})
        server.on(method, "/echo", echoBody);
    // Six bytes holding a NUL, 0xff, CR and LF; the length argument stops the string from ending
    // at the NUL.
    const std::string binary("a\0b\xff\r\n", 6);
    for (const std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
        URLRequest request(server.url("/echo"));
        request.setMethod(method);
        request.setBody(binary);
        request.setValue("Content-Type", "application/octet-stream");
        const auto outcome = fetch(*URLSession::shared(), request);
        ASSERT_FALSE(outcome.error) << method;
        EXPECT_EQ(outcome.text(), method + " " + binary);
    }
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 4u);
    for (const auto& seen : log) {
        EXPECT_EQ(seen.body, binary) << seen.method;
        EXPECT_EQ(seen.header("Content-Type"), "application/octet-stream");
    }
}

TEST(URLSessionService, EmptyPostSendsAZeroLength) {
    LoopbackServer server;
    server.on("POST", "/ping", echoBody);
    URLRequest request(server.url("/ping"));
    request.setMethod("POST");
    const auto outcome = fetch(*URLSession::shared(), request);
    // No body was set, yet the echo shows an empty body and the request carries Content-Length 0.
    EXPECT_EQ(outcome.text(), "POST ");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().header("Content-Length"), "0");
}

TEST(URLSessionService, ResponseKeepsStatusAndHeaders) {
    LoopbackServer server;
    server.on("GET", "/made", [](const LoopbackRequest&) {
        auto response =
            LoopbackResponse::text("{\"id\":1}", 201, "Application/JSON; Charset=\"UTF-8\"");
        response.headers.add("Set-Cookie", "a=1");
        response.headers.add("Set-Cookie", "b=2");
        response.headers.add("X-Request-Id", "r-9");
        return response;
    });
    const auto url = server.url("/made");
    const auto outcome = fetch(*URLSession::shared(), url);
    ASSERT_TRUE(outcome.response);
    const auto& response = *outcome.response;
    EXPECT_EQ(response.statusCode(), 201);
    EXPECT_EQ(response.url(), url);
    // value() ignores case and joins repeated fields with ", ", while headers().values keeps each
    // one apart.
    EXPECT_EQ(response.value("SET-COOKIE"), "a=1, b=2");
    EXPECT_EQ(response.headers().values("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(response.value("x-request-id"), "r-9");
    // 8 is the length of the body {"id":1}.
    EXPECT_EQ(response.expectedContentLength(), 8);
    // Both come out lowercased, and the charset loses its quotes.
    EXPECT_EQ(response.mimeType(), "application/json");
    EXPECT_EQ(response.textEncodingName(), "utf-8");
    EXPECT_EQ(outcome.text(), "{\"id\":1}");
}

TEST(URLSessionService, ErrorStatusesAreResponsesNotErrors) {
    LoopbackServer server;
    server.on("GET", "/broken",
              [](const LoopbackRequest&) { return LoopbackResponse::text("boom", 500); });
    // With no handler for /missing the server answers 404 "{}"; the session reports that as a
    // response, with no error.
    const auto missing = fetch(*URLSession::shared(), server.url("/missing"));
    EXPECT_FALSE(missing.error);
    EXPECT_EQ(missing.status(), 404);
    EXPECT_EQ(missing.text(), "{}");

    const auto broken = fetch(*URLSession::shared(), server.url("/broken"));
    EXPECT_FALSE(broken.error);
    EXPECT_EQ(broken.status(), 500);
    EXPECT_EQ(broken.text(), "boom");
}

TEST(URLSessionService, HeadGetsTheHeaderWithoutTheBody) {
    LoopbackServer server;
    // Only a GET handler exists, yet HEAD is answered by it, as the 200 status and the logged
    // method show.
    server.on("GET", "/file",
              [](const LoopbackRequest&) { return LoopbackResponse::text("0123456789"); });
    URLRequest request(server.url("/file"));
    request.setMethod("HEAD");
    const auto outcome = fetch(*URLSession::shared(), request);
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    EXPECT_EQ(outcome.status(), 200);
    // The length comes from the answer's Content-Length, 10 bytes, although no body bytes are
    // delivered.
    EXPECT_EQ(outcome.response->expectedContentLength(), 10);
    EXPECT_TRUE(outcome.body.empty());
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().front().method, "HEAD");
}

TEST(URLSessionService, ByteRangesGetPartialContent) {
    LoopbackServer server;
    server.on("GET", "/blob", [](const LoopbackRequest& request) {
        return LoopbackResponse::ranged(request, "0123456789", "application/octet-stream");
    });
    URLRequest request(server.url("/blob"));
    // Both ends are inclusive: bytes 2 through 5 of "0123456789" are "2345", reported as out of
    // 10.
    request.setByteRange(2, 5);
    const auto middle = fetch(*URLSession::shared(), request);
    EXPECT_EQ(middle.status(), 206);
    EXPECT_EQ(middle.text(), "2345");
    EXPECT_EQ(middle.response->value("Content-Range"), "bytes 2-5/10");
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=2-5");

    // One argument leaves the range open, so "bytes=7-" yields the last three bytes, "789"; back()
    // is the latest logged request.
    request.setByteRange(7);
    const auto tail = fetch(*URLSession::shared(), request);
    EXPECT_EQ(tail.status(), 206);
    EXPECT_EQ(tail.text(), "789");
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=7-");
}

TEST(URLSessionService, TaskReportsItsRequestsAndCounts) {
    LoopbackServer server;
    server.on("GET", "/five",
              [](const LoopbackRequest&) { return LoopbackResponse::text("12345"); });
    auto outcome = std::make_shared<testsupport::Outcome>();
    const URLRequest request(server.url("/five"));
    auto task = testsupport::recordingTask(*URLSession::shared(), request, outcome);
    // A new task waits for resume() and has no response yet.
    EXPECT_EQ(task->state(), core::URLSessionTask::State::suspended);
    EXPECT_EQ(task->originalRequest(), request);
    EXPECT_FALSE(task->response());
    task->resume();
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->completions > 0; }));
    EXPECT_EQ(task->state(), core::URLSessionTask::State::completed);
    // Both counts are 5: the bytes of "12345" and its Content-Length.
    EXPECT_EQ(task->countOfBytesReceived(), 5);
    EXPECT_EQ(task->countOfBytesExpectedToReceive(), 5);
    EXPECT_EQ(task->response(), outcome->response);
    EXPECT_FALSE(task->error());
    // resume() and cancel() on a completed task change nothing: no second request is sent, the
    // state stays completed and no error appears.
    task->resume();
    task->cancel();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(task->state(), core::URLSessionTask::State::completed);
    EXPECT_FALSE(task->error());

    auto second = URLSession::shared()->dataTask(request, nullptr);
    // Every task made by the session gets its own identifier.
    EXPECT_NE(second->taskIdentifier(), task->taskIdentifier());
}

// A process started later with every descriptor that is not closed on exec
// (as the engine starts its own, web processes among them) holds none of the
// URL layer's sockets: neither a connection kept for the next request nor
// the pair that wakes the network thread.
TEST(URLSessionService, ProcessesStartedLaterHoldNoneOfItsSockets) {
    LoopbackServer server(4, true);
    // Fetching first lets the session hold a connection to the server open when the child starts.
    const auto outcome = fetch(*URLSession::shared(), URLRequest(server.url("/kept")));
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    pid_t child = 0;
    char program[] = "/bin/sleep";
    char seconds[] = "30";
    char* arguments[] = {program, seconds, nullptr};
    // No file actions are given, so the child inherits every descriptor of this process that lacks
    // close-on-exec.
    ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, arguments, environ), 0);
    std::set<std::string> inherited;
    // Each entry links to its target, and sockets read as "socket:[inode]"; with the error_code
    // overload, a failed read yields an empty path instead of throwing.
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
        std::error_code error;
        inherited.insert(std::filesystem::read_symlink(entry.path(), error).string());
    }
    // Kill and reap the child once its table is read, so it neither runs its 30 seconds nor stays
    // a zombie.
    kill(child, SIGKILL);
    (void)waitpid(child, nullptr, 0);
    // Walks this process's descriptors, keeping only sockets whose inode the child also held, that
    // is, the ones it inherited.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        struct stat status {};
        if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
            !inherited.contains("socket:[" + std::to_string(status.st_ino) + "]"))
            continue;
        int domain = 0;
        socklen_t length = sizeof domain;
        (void)getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length);
        // Any inherited socket that is Unix-domain fails the test.
        EXPECT_NE(domain, AF_UNIX) << "descriptor " << fd;
        sockaddr_in peer{};
        length = sizeof peer;
        // A connected inherited socket must not lead to the loopback server's port; if getpeername
        // fails, as for an unconnected socket, this check is skipped.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
            EXPECT_NE(ntohs(peer.sin_port), server.port()) << "descriptor " << fd;
        }
    }
}

}  // namespace
