// "UI"-kind pages against what would turn the app's proxy on them: an origin
// that answers a page's WebSocket with something else to collect what the
// engine sends a proxy, idle clients of the machine's own crowding the
// proxy, a page that starts hundreds of loads that never end under a
// desktop's descriptor limit, and a page whose uploads hang. Origins of the
// tests' own on raw sockets, so that every byte they receive is seen.

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

#include "ScriptedOrigin.h"
#include "WebViewTesting.h"
#include "core/Console.h"
#include "core/ScopedEnvironment.h"
#include "core/URLSessionConfiguration.h"
#include "support/ProcessTree.h"
#include "web/WebProcessProtocol.h"
#include "web/proxy/EngineProxy.h"
#include "web/proxy/ProxyPeers.h"

namespace {

using namespace webtesting;
using Kind = web::WebViewConfiguration::Kind;

class WebViewStrangerService : public testing::Test {
protected:
    void SetUp() override {
        environment.set(core::kTrustedCertificatesFileVariable, std::nullopt);
    }

    // A page of the kind that runs script, and what it left in window.done
    // once that is set; null when it never was.
    core::Value run(Kind kind, const std::string& script, double limit = kLoadLimit) {
        const auto delegate = std::make_shared<RecordingDelegate>();
        const auto view = makeView(delegate, configurationOf(kind));
        if (!view) return {};
        serveHTML(server, "/page", "<script>window.done = null;" + script + "</script>");
        if (!loadAndWait(*view, *delegate, server.url("/page"))) return {};
        if (!waitFor([&] { return !evaluate(*view, "window.done === null").boolValue(); }, limit))
            return {};
        return evaluate(*view, "window.done");
    }

    testsupport::ScopedEnvironment environment;
    fixtures::LoopbackServer server;
};

// A page's WebSocket whose origin answers with 407 (asking for proxy
// credentials) or with a 404 that keeps its connection: the origin receives
// no proxy credentials and no page mark, then or with the page's next
// request to it, which arrives as a request to the origin; the page sees the
// socket fail as it does in the other kind.
TEST_F(WebViewStrangerService, AnOriginThatAnswersAnUpgradeOtherwiseLearnsNothingOfTheProxy) {
    for (const std::string& answer :
         {std::string("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                      "realm=\"origin\"\r\nContent-Length: 0\r\n\r\n"),
          std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                      "Connection: keep-alive\r\n\r\n")}) {
        for (const Kind kind : {Kind::WK, Kind::UI}) {
            SCOPED_TRACE(answer.substr(0, 12) + (kind == Kind::UI ? " UI" : " WK"));
            ScriptedOrigin origin([&](const std::string& head) {
                return head.find("Upgrade:") != std::string::npos ? answer : kPlainAnswer;
            });
            const std::string base = "127.0.0.1:" + std::to_string(origin.port());
            const core::Value done = run(kind, R"(
                const socket = new WebSocket('ws://)" + base + R"(/socket');
                socket.onerror = socket.onclose = () => {
                  fetch('http://)" + base + R"(/after', {mode: 'cors'})
                    .then(r => r.text()).then(t => { window.done = 'closed ' + t; },
                                               e => { window.done = 'closed, fetch ' + e; });
                };
                socket.onopen = () => { window.done = 'opened'; };)");
            EXPECT_EQ(done.stringValue(), "closed ok");
            const auto heads = origin.heads();
            ASSERT_GE(heads.size(), 2u);
            for (const std::string& head : heads) {
                EXPECT_EQ(head.find("Proxy-Authorization"), std::string::npos) << head;
                EXPECT_EQ(head.find(web::protocol::kPageHeader), std::string::npos) << head;
                EXPECT_TRUE(head.starts_with("GET /")) << head;
            }
            EXPECT_TRUE(heads.back().starts_with("GET /after HTTP/1.1\r\n")) << heads.back();
        }
    }
}

// Idle clients of the machine's own, more than the proxy holds of them,
// keep no page from loading: every load of a page that opens new
// connections goes through while they stay.
TEST_F(WebViewStrangerService, APageLoadsWhileIdleStrangersCrowdTheProxy) {
    std::string error;
    const auto* proxy = web::EngineProxy::shared(&error);
    ASSERT_TRUE(proxy) << error;
    std::vector<int> strangers;
    for (int i = 0; i < 200; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(proxy->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        strangers.push_back(fd);
    }
    ScriptedOrigin origin([](const std::string&) { return kPlainAnswer; });
    // Loads of many hosts at once: each needs connections of its own.
    const core::Value done = run(Kind::UI, R"(
        const loads = [];
        for (let i = 0; i < 40; ++i)
          loads.push(fetch('http://127.0.0.' + (2 + i) + ':)" +
                                               std::to_string(origin.port()) + R"(/x' + i)
                       .then(r => r.text()));
        Promise.all(loads).then(texts => { window.done = texts.join('').length; },
                                e => { window.done = String(e); });)");
    EXPECT_EQ(done.intValue(), 80);
    for (const int fd : strangers) close(fd);
}

// A process of its own that keeps kHeld idle connections open to the
// proxy's two listeners, as fast as it can open them, opening a new one for
// each that ends, until it goes; as another user when asked.
class Flood {
public:
    static constexpr int kHeld = 1400;

    Flood(int socksPort, int httpPort, bool otherUser) {
        child_ = fork();
        if (child_ != 0) return;
        // Only system calls from here: the test process has threads.
        (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (otherUser && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        static pollfd held[kHeld];
        for (pollfd& each : held) each = {-1, POLLIN, 0};
        for (unsigned round = 0;; ++round) {
            for (int i = 0; i < kHeld; ++i) {
                if (held[i].fd >= 0) continue;
                held[i].fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(std::uint16_t((i + round) % 2 ? socksPort : httpPort));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                (void)connect(held[i].fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            }
            if (poll(held, kHeld, 100) <= 0) continue;
            for (pollfd& each : held) {
                if (!(each.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                close(each.fd);
                each.fd = -1;
            }
        }
    }
    ~Flood() {
        kill(child_, SIGKILL);
        (void)waitpid(child_, nullptr, 0);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

private:
    pid_t child_ = -1;
};

// Other processes flood the proxy's listeners with idle connections, as
// fast as one process opens them: another user's, and one of this user's.
// Each is closed as it comes, holding no place: a view made meanwhile loads
// and its loads go through, in both kinds.
TEST_F(WebViewStrangerService, FloodsFromOtherProcessesTakeNoPlace) {
    std::string error;
    const auto* proxy = web::EngineProxy::shared(&error);
    ASSERT_TRUE(proxy) << error;
    ScriptedOrigin origin([](const std::string&) { return kPlainAnswer; });
    std::string twentyOks;
    for (int i = 0; i < 20; ++i) twentyOks += "ok";
    for (const bool otherUser : {true, false}) {
        if (otherUser && geteuid() != 0) continue;  // only root can be another user
        SCOPED_TRACE(otherUser ? "another user" : "this user");
        const std::uint64_t before = web::proxy::Peers::refused();
        Flood flood(proxy->socksPort(), proxy->port(), otherUser);
        ASSERT_TRUE(waitFor([&] { return web::proxy::Peers::refused() - before > 2 * Flood::kHeld; }))
            << web::proxy::Peers::refused() - before;
        for (const Kind kind : {Kind::UI, Kind::WK}) {
            const core::Value done = run(kind, R"(
                const loads = [];
                for (let i = 0; i < 20; ++i)
                  loads.push(fetch('http://127.0.0.' + (2 + i) + ':)" +
                                                   std::to_string(origin.port()) + R"(/f' + i)
                               .then(r => r.text()));
                Promise.all(loads).then(texts => { window.done = texts.join(''); },
                                        e => { window.done = String(e); });)");
            EXPECT_EQ(done.stringValue(), twentyOks) << (kind == Kind::UI ? "UI" : "WK");
        }
        // The flood went on all the while.
        const std::uint64_t during = web::proxy::Peers::refused();
        EXPECT_TRUE(waitFor([&] { return web::proxy::Peers::refused() > during + Flood::kHeld; }));
    }
}

// Who is at the other end of a connection, as the listeners ask: a process
// of this user's is told from this one by a look at the processes, which
// may follow the last only Peers::kLookSeconds later; without one such a
// socket is undecided.
TEST(WebViewPeersService, AnotherProcessOfThisUserIsToldByALookAtMostSoOften) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // A process of this user's with two connections, and one of ours.
    const pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < 2; ++i)
            (void)connect(socket(AF_INET, SOCK_STREAM, 0),
                          reinterpret_cast<const sockaddr*>(&address), sizeof address);
        pause();
        _exit(0);
    }
    const std::shared_ptr<void> ended(nullptr, [&](void*) {
        kill(child, SIGKILL);
        (void)waitpid(child, nullptr, 0);
        close(listener);
    });
    const int own = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(own, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::vector<web::proxy::Accepted> taken(3);
    for (auto& each : taken) {
        length = sizeof each.peer;
        each.socket = accept(listener, reinterpret_cast<sockaddr*>(&each.peer), &length);
        ASSERT_GE(each.socket, 0);
        each.local = address;
    }
    const auto peerOf = [&](const web::proxy::Accepted& connection) {
        sockaddr_in local{};
        length = sizeof local;
        (void)getsockname(own, reinterpret_cast<sockaddr*>(&local), &length);
        return local.sin_port == connection.peer.sin_port;
    };
    (void)std::stable_partition(taken.begin(), taken.end(), peerOf);
    web::proxy::Peers peers;
    using web::proxy::Peer;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(peers.classify(std::span(taken).first(2)),
              (std::vector<Peer>{Peer::own, Peer::otherProcess}));
    // The next look comes kLookSeconds after that one ended, at most.
    const double until = peers.untilNextLook();
    EXPECT_LE(until, web::proxy::Peers::kLookSeconds);
    if (std::chrono::steady_clock::now() - asked <
        std::chrono::duration<double>(web::proxy::Peers::kLookSeconds / 2)) {
        EXPECT_GT(until, 0);
    }
    EXPECT_EQ(peers.classify(std::span(taken).last(1), false), std::vector<Peer>{Peer::undecided});
    EXPECT_EQ(peers.classify(std::span(taken).last(1)), std::vector<Peer>{Peer::otherProcess});
    for (const auto& each : taken) close(each.socket);
    close(own);
}

// A listener on the loopback address, and the connections it took.
// (A new one, or the one at handed.)
struct Listener {
    explicit Listener(int handed = -1) : fd(handed) {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0) {
            fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            (void)bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            (void)listen(fd, 64);
        }
        (void)getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~Listener() {
        close(fd);
        for (const auto& each : taken) close(each.socket);
    }
    web::proxy::Accepted take() {
        web::proxy::Accepted each;
        socklen_t length = sizeof each.peer;
        each.socket = accept4(fd, reinterpret_cast<sockaddr*>(&each.peer), &length, SOCK_CLOEXEC);
        each.local = address;
        return taken.emplace_back(each);
    }
    // What peers tell of the next connection.
    web::proxy::Peer next(web::proxy::Peers& peers, bool look = true) {
        const auto each = take();
        return peers.classify(std::span(&each, 1), look).front();
    }

    int fd;
    sockaddr_in address{};
    std::vector<web::proxy::Accepted> taken;
};

// A process of this user's that connects to address ('c' on its pipe) and
// takes the engine's name ('n'), answering each: a descendant of this
// process, or the child of a process whose parent ended (none of ours);
// it, or that parent, under the number wanted when one is (else pid() 0).
class Client {
public:
    Client(const sockaddr_in& address, bool ours, pid_t wanted = 0) {
        int commands[2];
        int answers[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) return;
        const std::string before = std::to_string(wanted - 1);
        const auto choose = [&] {
            const int file = open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
            (void)write(file, before.data(), before.size());
            close(file);
        };
        const pid_t child = fork();
        if (child == 0) {
            // Only system calls from here: the test process has threads.
            // (It ends with the test's end of its pipe.)
            close(commands[1]);
            close(answers[0]);
            if (wanted) choose();
            // The process under the number wanted is this one's child: one
            // that is not ours is orphaned, and serves through a child.
            if (wanted || !ours) {
                if (const pid_t next = fork(); next != 0)
                    _exit(ours && waitpid(next, nullptr, 0) < 0);
                if (!ours) {
                    if (const pid_t next = fork(); next != 0) _exit(waitpid(next, nullptr, 0) < 0);
                }
            }
            const pid_t ids[2] = {getpid(), getppid()};
            if (wanted && ids[ours ? 0 : 1] != wanted) _exit(0);
            (void)write(answers[1], ids, sizeof ids);
            for (char command; read(commands[0], &command, 1) == 1;) {
                if (command == 'c')
                    (void)connect(socket(AF_INET, SOCK_STREAM, 0),
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
                if (command == 'n') (void)prctl(PR_SET_NAME, web::proxy::Peers::kEngineProcessName);
                (void)write(answers[1], &command, 1);
            }
            _exit(0);
        }
        close(commands[0]);
        close(answers[1]);
        commands_ = commands[1];
        answers_ = answers[0];
        if (ours)
            child_ = child;
        else
            (void)waitpid(child, nullptr, 0);
        pid_t ids[2] = {};
        if (read(answers_, ids, sizeof ids) == sizeof ids) pid_ = ids[0];
    }
    ~Client() {
        close(commands_);
        close(answers_);
        if (pid_ > 0) kill(pid_, SIGKILL);
        if (child_ > 0) (void)waitpid(child_, nullptr, 0);
        // Its number is free again once its parent took its end.
        for (int wait = 0; pid_ > 0 && kill(pid_, 0) == 0 && wait < 5000; ++wait) usleep(1000);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] bool tell(char command) {
        char answer = 0;
        return pid_ > 0 && write(commands_, &command, 1) == 1 && read(answers_, &answer, 1) == 1;
    }

private:
    int commands_ = -1;
    int answers_ = -1;
    pid_t pid_ = 0;
    pid_t child_ = 0;
};

// The engine's processes are this process's descendants under the engine's
// name: one is read again at each look until it takes the name (between its
// start and the engine's program), and its new sockets are told between
// looks too; a process of no descent of ours is none, under any name. A
// socket of this process's made after a look is told at the next.
TEST(WebViewPeersService, OnlyOurDescendantsUnderTheEngineNameAreTheEngine) {
    using web::proxy::Peer;
    Listener listener;
    web::proxy::Peers peers;
    Client stranger(listener.address, false);
    Client child(listener.address, true);
    ASSERT_TRUE(stranger.tell('n') && stranger.tell('c'));
    EXPECT_EQ(listener.next(peers), Peer::otherProcess);
    ASSERT_TRUE(child.tell('c'));
    EXPECT_EQ(listener.next(peers), Peer::otherProcess);
    ASSERT_TRUE(child.tell('n') && child.tell('c'));
    EXPECT_EQ(listener.next(peers), Peer::engine);
    std::this_thread::sleep_for(
        std::chrono::duration<double>(web::proxy::Peers::kEngineLookSeconds));
    ASSERT_TRUE(child.tell('c'));
    EXPECT_EQ(listener.next(peers, false), Peer::engine);
    const int own = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(
        connect(own, reinterpret_cast<const sockaddr*>(&listener.address), sizeof listener.address),
        0);
    EXPECT_EQ(listener.next(peers), Peer::own);
    close(own);
}

// A process's number taken by another once it ended (as the machine lets
// root choose it) is the new process's: a number of our descendant's taken
// by a stranger's parent makes no engine of the child it names so, and one
// a stranger had, taken by our child under the engine's name, is the
// engine's.
TEST(WebViewPeersService, ANumberTakenAnewIsTheNewProcesss) {
    using web::proxy::Peer;
    Listener listener;
    web::proxy::Peers peers;
    const auto taking = [&](pid_t number, bool ours) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto client = std::make_unique<Client>(listener.address, ours, number);
            if (client->pid() > 0) return client;
        }
        return std::unique_ptr<Client>();
    };
    pid_t number = 0;
    {
        Client child(listener.address, true);
        ASSERT_TRUE(child.tell('c'));
        EXPECT_EQ(listener.next(peers), Peer::otherProcess);
        number = child.pid();
    }
    auto stranger = taking(number, false);
    if (!stranger) GTEST_SKIP() << "process numbers cannot be chosen here";
    ASSERT_TRUE(stranger->tell('n') && stranger->tell('c'));
    EXPECT_EQ(listener.next(peers), Peer::otherProcess);
    number = stranger->pid();
    stranger.reset();
    const auto child = taking(number, true);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->tell('n') && child->tell('c'));
    EXPECT_EQ(listener.next(peers), Peer::engine);
}

// In a PID namespace of its own under the machine's /proc, where this
// process is 1 to itself, the processes are told as /proc numbers them: its
// child under the engine's name is the engine, a stranger's is not.
TEST(WebViewPeersService, APidNamespaceOfOurOwnChangesNoneOfItsPeers) {
    Listener listener;
    Client stranger(listener.address, false);
    ASSERT_TRUE(stranger.tell('n') && stranger.tell('c'));
    const std::string filter = "--gtest_filter=WebViewPeersService.DISABLED_InAPidNamespace";
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWPID) != 0) _exit(77);
        const pid_t inner = fork();
        if (inner == 0) {
            dup2(listener.fd, testsupport::kHandedDescriptor);
            execl("/proc/self/exe", program_invocation_name, "--gtest_also_run_disabled_tests",
                  filter.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        _exit(waitpid(inner, &status, 0) == inner && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no PID namespace here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(WebViewPeersService, DISABLED_InAPidNamespace) {
    using web::proxy::Peer;
    ASSERT_EQ(getpid(), 1);
    Listener listener(testsupport::kHandedDescriptor);
    web::proxy::Peers peers;
    EXPECT_EQ(listener.next(peers), Peer::otherProcess);
    Client child(listener.address, true);
    ASSERT_TRUE(child.tell('n') && child.tell('c'));
    EXPECT_EQ(listener.next(peers), Peer::engine);
}

// Where nothing tells who holds the other end of a connection (the socket
// diagnostics and the socket tables refused, as no_socket_diagnostics
// does), no connection is taken for this process's own, and the console
// says, once in a process, that the proxy cannot tell who connects.
TEST(WebViewPeersService, WhereNothingTellsTheOwnerTheConsoleSaysSo) {
    testsupport::ScopedEnvironment environment;
    environment.set("LD_PRELOAD", VANTOR_NO_SOCKET_DIAGNOSTICS);
    environment.set("VANTOR_NO_SOCKET_TABLES", "1");
    // A sanitizer's runtime wants to come first among the preloaded.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    environment.set("ASAN_OPTIONS",
                    std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0");
    EXPECT_TRUE(testsupport::passesAlone("WebViewPeersService.DISABLED_NothingTellsTheOwner"));
}

TEST(WebViewPeersService, DISABLED_NothingTellsTheOwner) {
    using web::proxy::Peer;
    core::Console::Capture console;
    Listener listener;
    Client child(listener.address, true);
    ASSERT_TRUE(child.tell('c') && child.tell('c'));
    for (int i = 0; i < 2; ++i) {
        web::proxy::Peers peers;
        EXPECT_EQ(listener.next(peers), Peer::unknown) << i;
    }
    const auto lines = console.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("cannot tell") != std::string::npos;
                            }),
              1);
}

// One page's large uploads to a server that never answers keep no other
// view's uploads out; they stay the first page's to wait for.
TEST_F(WebViewStrangerService, APagesHangingUploadsLeaveOtherViewsTheirOwn) {
    ScriptedOrigin silent([](const std::string&) { return std::string(); });
    ScriptedOrigin origin([](const std::string&) { return kPlainAnswer; });
    const auto hogDelegate = std::make_shared<RecordingDelegate>();
    auto hogConfiguration = configurationOf(Kind::UI);
    hogConfiguration.ownWebProcess = true;
    const auto hog = makeView(hogDelegate, hogConfiguration);
    ASSERT_TRUE(hog);
    serveHTML(server, "/hog", R"(<script>
        window.sent = 0;
        for (let i = 0; i < 2; ++i)
          fetch('http://127.0.0.1:)" + std::to_string(silent.port()) + R"(/hog' + i,
                {method: 'POST', mode: 'no-cors', body: new Uint8Array(64 << 20)})
            .then(() => { window.sent += 1; }, e => { window.sent = String(e); });
        </script>)");
    ASSERT_TRUE(loadAndWait(*hog, *hogDelegate, server.url("/hog")));
    ASSERT_TRUE(waitFor([&] { return silent.connections() >= 2; }))
        << silent.connections() << " " << evaluate(*hog, "String(window.sent)").stringValue();
    for (int round = 0; round < 3; ++round) {
        const core::Value done = run(Kind::UI, R"(
            fetch('http://127.0.0.1:)" + std::to_string(origin.port()) + R"(/post',
                  {method: 'POST', body: 'x'.repeat(1024)})
              .then(r => r.text()).then(t => { window.done = t; },
                                        e => { window.done = String(e); });)");
        EXPECT_EQ(done.stringValue(), "ok") << round;
    }
}

// Under a desktop's usual limit of 1024 descriptors, a page that starts 700
// https loads to servers that accept and never answer, at many addresses,
// leaves the app's own open() and socket() working, and every load ends
// (the servers close after a while).
TEST_F(WebViewStrangerService, APagesPendingLoadsLeaveTheAppItsDescriptors) {
    EXPECT_TRUE(testsupport::passesAlone(
        "WebViewStrangerService.DISABLED_PendingLoadsUnderADescriptorLimit", 1024));
}

TEST_F(WebViewStrangerService, DISABLED_PendingLoadsUnderADescriptorLimit) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_LE(limit.rlim_cur, 1024u);
    // Accepts, says nothing, and closes each connection a second later.
    std::atomic<bool> stop{false};
    int port = 0;
    const int listener = listenEverywhere(port);
    std::thread closer([&] {
        std::vector<std::pair<int, std::chrono::steady_clock::time_point>> held;
        while (!stop) {
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 20) == 1) {
                const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer >= 0) held.emplace_back(peer, std::chrono::steady_clock::now());
            }
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(held, [&](const auto& entry) {
                if (now - entry.second < std::chrono::seconds(1)) return false;
                close(entry.first);
                return true;
            });
        }
        for (const auto& entry : held) close(entry.first);
    });
    const std::shared_ptr<void> joined(nullptr, [&](void*) {
        stop = true;
        if (closer.joinable()) closer.join();
    });

    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto view = makeView(delegate, configurationOf(Kind::UI));
    ASSERT_TRUE(view);
    serveHTML(server, "/many", R"(<script>
        window.settled = 0;
        for (let i = 0; i < 700; ++i)
          fetch('https://127.0.0.' + (2 + i % 200) + ':)" + std::to_string(port) + R"(/' + i,
                {mode: 'no-cors'})
            .then(() => { ++window.settled; }, () => { ++window.settled; });
        </script>)");
    ASSERT_TRUE(loadAndWait(*view, *delegate, server.url("/many")));
    size_t refused = 0;
    int lastError = 0;
    const bool ended = waitFor(
        [&] {
            const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
            const int endpoint = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (file < 0 || endpoint < 0) {
                ++refused;
                lastError = errno;
            }
            if (file >= 0) close(file);
            if (endpoint >= 0) close(endpoint);
            return evaluate(*view, "window.settled").intValue() == 700;
        },
        180);
    stop = true;
    closer.join();
    close(listener);
    EXPECT_TRUE(ended) << evaluate(*view, "window.settled").intValue() << " of 700 ended";
    EXPECT_EQ(refused, 0u) << "the app's own open() or socket() failed: " << strerror(lastError);
}

}  // namespace
