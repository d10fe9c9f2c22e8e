#pragma once
// Who holds the other end of a connection to the proxy's listeners. Both
// ends of a loopback connection are this machine's: the kernel tells whose
// the other socket is (its owner's uid and its inode, through the socket
// diagnostics interface, or where that is refused, as a sandbox or a kernel
// without it may, through its socket tables under /proc/net), and /proc
// tells which process holds that inode. The engine's network processes are
// descendants of this process, under their own name; they are the only
// processes whose connections the engine makes.
//
// What the proxy does with each (ProxyServer, ProxySocks): a connection of
// another user's, or of another process of this user's, is closed as it is
// taken, holding no place; the engine's is never made to wait nor given up
// for another; this process's own (the proxy's tests drive it so), and one
// whose owner cannot be told, meet the bounds for clients without
// credentials (ProxyGuards.h).
//
// The owner of a socket cannot be told when its other end has gone, or
// when neither the diagnostics nor the tables answer (then the console
// says so, once in a process). A network process started since the last
// look is found at the next connection no known one holds: new processes
// are looked at as they appear, by their /proc entries alone. A process
// read before is taken as the same while its /proc entry is (a new process
// under a number used before has a new one), but this process's
// descendants are read again at each look (one may have taken the engine's
// name since); descent starts from the process /proc/self names (in a PID
// namespace of its own this process has another number), each child
// started no sooner than its parent, and the engine's processes are held
// by their /proc folders, which tell nothing of a later process under
// their number. A look costs about a millisecond, so one follows another
// only kLookSeconds later: a socket of this user's that none holds as last
// seen is undecided until then, so that a flood from a process of this
// user's costs a look a turn at most.
//
// The proxy's thread only.

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace web::proxy {

enum class Peer {
    engine,        // a socket of one of the engine's network processes
    own,           // this process's
    otherProcess,  // another process's of this user's
    otherUser,     // another user's
    undecided,     // this user's, held by none as last seen: at the next look
    unknown,       // one whose owner cannot be told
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
    // it (their sockets are looked at kEngineLookSeconds apart). The socket
    // tables, where they tell the owners, are read once at most.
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
        // Clock ticks from the machine's start to the process's.
        std::uint64_t start = 0;
        // Its entry's inode in /proc: a new process under a number used
        // before has a new one.
        ino_t entry = 0;
        // Descends from this process, as the last look found.
        bool ours = false;
    };
    struct EngineProcess {
        pid_t pid = 0;
        std::uint64_t start = 0;
        // Its folder in /proc, open: it names that process alone, and
        // tells nothing once it ended, whoever takes its number.
        int folder = -1;
    };
    // Both ends of a connection to a listener, and what the socket tables
    // tell of them.
    struct Ends {
        std::uint32_t localAddress = 0;
        std::uint32_t peerAddress = 0;
        std::uint16_t localPort = 0;
        std::uint16_t peerPort = 0;
        bool operator==(const Ends&) const = default;
    };
    struct EndsHash {
        size_t operator()(const Ends& ends) const;
    };
    struct Row {
        std::uint32_t localInode = 0;  // the listener's side, once taken
        bool waiting = false;          // to be taken
        std::optional<Owner> peer;
    };
    enum class Told { owner, gone, refused };

    // The owners of the other ends of connections, where they can be told.
    [[nodiscard]] std::vector<std::optional<Owner>> ownersOf(std::span<const Accepted> connections);
    // What the socket diagnostics tell of the socket at from whose peer is
    // at to (none for a listener).
    [[nodiscard]] Told askDiagnostics(const sockaddr_in& from, const sockaddr_in& to, Owner& owner);
    // The owners the socket tables tell, of the connections at indices.
    void ownersFromTables(std::span<const Accepted> connections, const std::vector<size_t>& indices,
                          std::vector<std::optional<Owner>>& owners);
    // Reads a table of /proc/net into rows_; false when it cannot be read.
    [[nodiscard]] bool readTable(const char* path);
    void tableLine(std::string_view line);
    // Nothing tells who connects: the console says so, once in a process.
    static void noteOwnersUntold();
    // The engine's processes and the inodes of the sockets they hold, as
    // they are now.
    void lookAgain();
    // The sockets of the engine's processes as last seen, as they are now.
    void lookAtEngineSockets();
    // The inodes of the sockets a process holds, its descriptors' folder in
    // /proc at path (from folder, as openat takes them).
    static void socketsOf(int folder, const char* path, std::set<std::uint32_t>& inodes);
    void refreshProcesses();
    // Ours, under the engine's name.
    void findEngineProcesses();

    int diagnostics_ = -1;
    std::uint32_t sequence_ = 0;
    // The steady clock's seconds at the last look.
    double lastLook_ = -kLookSeconds;
    double lastEngineLook_ = -kEngineLookSeconds;
    const uid_t uid_;
    // This process as /proc numbers it (in a PID namespace of its own it
    // has another number there than its own); 0 when /proc does not name
    // it.
    const pid_t self_;
    // Every process /proc listed at the last look, and the engine's.
    std::map<pid_t, Process> processes_;
    std::vector<EngineProcess> engineProcesses_;
    std::set<std::uint32_t> engineSockets_;
    std::set<std::uint32_t> ownSockets_;
    // The listeners (address and port) connections were asked about came
    // to, and what the socket tables told at their last read of the
    // connections to them, not yet used.
    std::set<std::pair<std::uint32_t, std::uint16_t>> listeners_;
    std::unordered_map<Ends, Row, EndsHash> rows_;
    std::string tableBuffer_;
};

}  // namespace web::proxy
