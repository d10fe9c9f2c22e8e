#pragma once
// Who holds the other end of a connection to the proxy's listeners. Both
// ends of a loopback connection are this machine's: the kernel tells whose
// the other socket is (its owner's uid and its inode, through the socket
// diagnostics interface), and /proc tells which process holds that inode.
// The engine's network processes are descendants of this process, under
// their own name; they are the only processes whose connections the engine
// makes.
//
// What the proxy does with each (ProxyServer, ProxySocks): a connection of
// another user's, or of another process of this user's, is closed as it is
// taken, holding no place; the engine's is never made to wait nor given up
// for another; this process's own (the proxy's tests drive it so) meet the
// bounds for clients without credentials (ProxyGuards.h).
//
// A socket whose owner cannot be told (the kernel has no diagnostics, the
// other end has gone) counts as this process's. A network process started
// since the last look is found at the next connection no known one holds:
// new processes are looked at as they appear, by their /proc entries alone.
// A look costs about a millisecond, so one follows another only
// kLookSeconds later: a socket of this user's that none holds as last seen
// is undecided until then, so that a flood from a process of this user's
// costs a look a turn at most.
//
// The proxy's thread only.

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace web::proxy {

enum class Peer {
    engine,        // a socket of one of the engine's network processes
    own,           // this process's, or one whose owner cannot be told
    otherProcess,  // another process's of this user's
    otherUser,     // another user's
    undecided,     // this user's, held by none as last seen: at the next look
};

// A connection as a listener took it: its descriptor, and the addresses of
// its two ends.
struct Accepted {
    int socket = -1;
    sockaddr_in local{};
    sockaddr_in peer{};
};

class Peers {
public:
    // The name /proc gives the engine's network processes (its first 15
    // characters).
    static constexpr const char* kEngineProcessName = "WebKitNetworkPr";

    Peers();
    ~Peers();
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;

    // Seconds from the end of one look at the processes to the next.
    static constexpr double kLookSeconds = 0.01;
    // Seconds from one look at the sockets of the engine's processes as
    // last seen to the next, between looks.
    static constexpr double kEngineLookSeconds = 0.002;

    // What is at the other end of each connection, in their order. The
    // processes are looked at once at most, and only when a socket of this
    // user's is not one of the engine's or this process's as last seen, and
    // look is true (its asker tells, as untilNextLook() allows); else such
    // a socket is undecided, unless the engine's processes as last seen hold
    // it (their sockets are looked at kEngineLookSeconds apart).
    [[nodiscard]] std::vector<Peer> classify(std::span<const Accepted> connections,
                                             bool look = true);
    // Seconds until the next look may be made (0 when it may now).
    [[nodiscard]] double untilNextLook() const;

    // Connections of other processes closed as they came, in this process
    // so far.
    [[nodiscard]] static std::uint64_t refused();
    static void noteRefused();

private:
    struct Owner {
        std::uint32_t uid = 0;
        std::uint32_t inode = 0;
    };
    struct Process {
        pid_t parent = 0;
        std::string name;
    };
    // The owner of the other end of a connection, when the kernel tells it.
    [[nodiscard]] bool ownerOf(const Accepted& connection, Owner& owner);
    // The engine's processes and the inodes of the sockets they hold, as
    // they are now.
    void lookAgain();
    // The sockets of the engine's processes as last seen, as they are now.
    void lookAtEngineSockets();
    // The inodes of the sockets process holds ("self" for this one).
    static void socketsOf(const std::string& process, std::set<std::uint32_t>& inodes);
    void refreshProcesses();
    [[nodiscard]] bool descendsFromUs(pid_t pid) const;

    int diagnostics_ = -1;
    std::uint32_t sequence_ = 0;
    // The steady clock's seconds at the last look.
    double lastLook_ = -kLookSeconds;
    double lastEngineLook_ = -kEngineLookSeconds;
    const uid_t uid_;
    const pid_t self_;
    // Every process /proc listed at the last look, and the engine's.
    std::map<pid_t, Process> processes_;
    std::vector<pid_t> engineProcesses_;
    std::set<std::uint32_t> engineSockets_;
    std::set<std::uint32_t> ownSockets_;
};

}  // namespace web::proxy
