#include "web/proxy/ProxyPeers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/Console.h"

namespace web::proxy {

namespace {

std::atomic<std::uint64_t> refusedConnections{0};

// States of TCP sockets as the socket tables number them.
constexpr unsigned kEstablished = 1;
constexpr unsigned kCloseWait = 8;

// Real seconds: a look's cost is real whatever clock the app runs on.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The number a /proc entry's name is, or 0.
pid_t numberOf(const char* name) {
    pid_t number = 0;
    const auto end = name + std::strlen(name);
    const auto [stop, error] = std::from_chars(name, end, number);
    return error == std::errc() && stop == end ? number : 0;
}

// A small file of /proc, whole; empty when it cannot be read.
std::string readSmall(int folder, const char* name) {
    const int file = openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    char buffer[1024];
    const ssize_t count = read(file, buffer, sizeof buffer);
    close(file);
    return count > 0 ? std::string(buffer, size_t(count)) : std::string();
}

// This process's number in /proc, or 0.
pid_t numberOfSelf() {
    char target[32];
    const ssize_t length = readlink("/proc/self", target, sizeof target - 1);
    if (length <= 0) return 0;
    target[length] = 0;
    return numberOf(target);
}

// The fields of a line, split at spaces, as many as fit in fields; how many.
size_t splitFields(std::string_view line, std::span<std::string_view> fields) {
    size_t count = 0;
    size_t at = 0;
    while (count < fields.size()) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        const size_t end = std::min(line.find(' ', at), line.size());
        fields[count++] = line.substr(at, end - at);
        at = end;
    }
    return count;
}

template <typename Number>
bool parse(std::string_view text, Number& number, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    return error == std::errc() && end == text.data() + text.size();
}

// "0100007F:1F90" (IPv4) or "0000000000000000FFFF00000100007F:1F90" (an
// IPv4 address mapped to IPv6) as a socket table writes an address and a
// port: the address as the network orders it, and the port.
bool parseEnd(std::string_view text, std::uint32_t& address, std::uint16_t& port) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || !parse(text.substr(colon + 1), port, 16)) return false;
    // Each group of eight digits is the number the address's next four
    // bytes make in this machine's order.
    std::uint32_t groups[4];
    const std::string_view digits = text.substr(0, colon);
    const size_t count = digits.size() / 8;
    if ((count != 1 && count != 4) || digits.size() % 8 != 0) return false;
    for (size_t i = 0; i < count; ++i)
        if (!parse(digits.substr(i * 8, 8), groups[i], 16)) return false;
    if (count == 1) {
        address = groups[0];
        return true;
    }
    in6_addr mapped{};
    std::memcpy(&mapped, groups, sizeof mapped);
    if (!IN6_IS_ADDR_V4MAPPED(&mapped)) return false;
    std::memcpy(&address, &mapped.s6_addr[12], sizeof address);
    return true;
}

// A process's name, parent and start time, from its stat file in folder.
template <typename Process>
bool readStat(int folder, Process& process) {
    // "pid (name) state parent ... start ..."; the name may hold anything.
    const std::string stat = readSmall(folder, "stat");
    const size_t open = stat.find('(');
    const size_t shut = stat.rfind(')');
    if (open == std::string::npos || shut == std::string::npos) return false;
    std::string_view fields[20];
    if (splitFields(std::string_view(stat).substr(shut + 1), fields) < 20 ||
        !parse(fields[1], process.parent) || !parse(fields[19], process.start))
        return false;
    process.name = stat.substr(open + 1, shut - open - 1);
    return true;
}

std::uint32_t inodeOf(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 ? std::uint32_t(status.st_ino) : 0;
}

}  // namespace

Peers::Peers() : uid_(geteuid()), self_(numberOfSelf()) {
    diagnostics_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
}

Peers::~Peers() {
    if (diagnostics_ >= 0) close(diagnostics_);
    for (const EngineProcess& each : engineProcesses_) close(each.folder);
}

std::uint64_t Peers::refused() {
    return refusedConnections;
}

void Peers::noteRefused() {
    ++refusedConnections;
}

double Peers::untilNextLook() const {
    return std::max(0.0, lastLook_ + kLookSeconds - steadySeconds());
}

std::vector<Peer> Peers::classify(std::span<const Accepted> connections, bool look) {
    std::vector<Peer> peers(connections.size(), Peer::unknown);
    const auto owners = ownersOf(connections);
    std::vector<std::pair<size_t, std::uint32_t>> unplaced;
    for (size_t i = 0; i < connections.size(); ++i) {
        if (!owners[i]) continue;
        const Owner& owner = *owners[i];
        if (owner.uid != uid_) {
            peers[i] = Peer::otherUser;
        } else if (self_ == 0) {
            // /proc does not name this process: no process of this user's
            // can be told from another.
            noteOwnersUntold();
        } else if (engineSockets_.contains(owner.inode)) {
            peers[i] = Peer::engine;
        } else if (ownSockets_.contains(owner.inode)) {
            peers[i] = Peer::own;
        } else {
            unplaced.emplace_back(i, owner.inode);
        }
    }
    if (unplaced.empty()) return peers;
    if (!look) {
        // The engine's processes as last seen tell their new sockets now, at
        // a fraction of a look's cost: the engine's connections never wait
        // for one unless a new network process made them.
        if (steadySeconds() >= lastEngineLook_ + kEngineLookSeconds) lookAtEngineSockets();
        for (const auto& [index, inode] : unplaced)
            peers[index] = engineSockets_.contains(inode) ? Peer::engine : Peer::undecided;
        return peers;
    }
    // New sockets of the engine's (or of a network process started since),
    // or of this process.
    lookAgain();
    bool ownLooked = false;
    for (const auto& [index, inode] : unplaced) {
        if (engineSockets_.contains(inode)) {
            peers[index] = Peer::engine;
            continue;
        }
        if (!std::exchange(ownLooked, true)) {
            ownSockets_.clear();
            socketsOf(AT_FDCWD, "/proc/self/fd", ownSockets_);
        }
        peers[index] = ownSockets_.contains(inode) ? Peer::own : Peer::otherProcess;
    }
    // The next a while after this one ended, however long it took.
    lastLook_ = steadySeconds();
    return peers;
}

std::vector<std::optional<Peers::Owner>> Peers::ownersOf(std::span<const Accepted> connections) {
    std::vector<std::optional<Owner>> owners(connections.size());
    std::vector<size_t> untold;
    for (size_t i = 0; i < connections.size(); ++i) {
        const Accepted& connection = connections[i];
        if (connection.local.sin_family != AF_INET || connection.peer.sin_family != AF_INET)
            continue;
        if (diagnostics_ >= 0) {
            Owner owner;
            Told told = askDiagnostics(connection.peer, connection.local, owner);
            // A kernel without the diagnostics of TCP sockets finds none: the
            // listener, which is there, tells whether the other end has gone.
            Owner listener;
            if (told == Told::gone && askDiagnostics(connection.local, {}, listener) != Told::owner)
                told = Told::refused;
            if (told == Told::owner) owners[i] = owner;
            if (told != Told::refused) continue;
            close(std::exchange(diagnostics_, -1));
        }
        untold.push_back(i);
    }
    if (!untold.empty()) ownersFromTables(connections, untold, owners);
    return owners;
}

Peers::Told Peers::askDiagnostics(const sockaddr_in& from, const sockaddr_in& to, Owner& owner) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = ++sequence_;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0U;
    request.body.id.idiag_sport = from.sin_port;
    request.body.id.idiag_dport = to.sin_port;
    request.body.id.idiag_src[0] = from.sin_addr.s_addr;
    request.body.id.idiag_dst[0] = to.sin_addr.s_addr;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(diagnostics_, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != ssize_t(sizeof request))
        return Told::refused;
    // The kernel answers within the send: an answer not there yet is none.
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        ssize_t count = recv(diagnostics_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return Told::refused;
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, count);
             message = NLMSG_NEXT(message, count)) {
            // An answer to an earlier question that came late is passed by.
            if (message->nlmsg_seq != sequence_) continue;
            if (message->nlmsg_type == NLMSG_ERROR &&
                message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                // No such socket, or a refusal.
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                return error->error == -ENOENT ? Told::gone : Told::refused;
            }
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return Told::refused;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            owner.uid = found->idiag_uid;
            owner.inode = found->idiag_inode;
            return Told::owner;
        }
    }
}

size_t Peers::EndsHash::operator()(const Ends& ends) const {
    return std::hash<std::uint64_t>()(std::uint64_t(ends.peerAddress) << 32 |
                                      std::uint64_t(ends.peerPort) << 16 | ends.localPort) ^
           ends.localAddress;
}

void Peers::ownersFromTables(std::span<const Accepted> connections,
                             const std::vector<size_t>& indices,
                             std::vector<std::optional<Owner>>& owners) {
    // A row read before tells a connection's owner if the table held the
    // connection's own end then, so that the other end it names is this
    // connection's, not one of an earlier connection between the same
    // ports; or if the connection waited to be taken then (its end had no
    // inode yet), for the first connection between those ports taken since,
    // which is that one. Under a flood one read tells the owners of every
    // connection waiting to be taken.
    std::vector<std::uint32_t> inodes(connections.size());
    const auto told = [&](size_t i) {
        const Accepted& connection = connections[i];
        const auto found =
            rows_.find({connection.local.sin_addr.s_addr, connection.peer.sin_addr.s_addr,
                        ntohs(connection.local.sin_port), ntohs(connection.peer.sin_port)});
        if (found == rows_.end() || !found->second.peer) return false;
        const Row& row = found->second;
        if (row.localInode != 0 ? row.localInode != inodes[i] : !row.waiting) return false;
        owners[i] = row.peer;
        rows_.erase(found);
        return true;
    };
    std::vector<size_t> untold;
    for (const size_t i : indices) {
        inodes[i] = inodeOf(connections[i].socket);
        listeners_.emplace(connections[i].local.sin_addr.s_addr,
                           ntohs(connections[i].local.sin_port));
        if (!told(i)) untold.push_back(i);
    }
    if (untold.empty()) return;
    // Read anew, once for the batch: IPv4 sockets, then, for other ends not
    // among them, IPv6 ones (connected to an IPv4 address mapped to IPv6).
    rows_.clear();
    if (!readTable("/proc/net/tcp")) return noteOwnersUntold();
    std::erase_if(untold, told);
    if (!untold.empty() && readTable("/proc/net/tcp6")) std::erase_if(untold, told);
}

bool Peers::readTable(const char* path) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    // Read in large pieces: the kernel writes as many rows as fit in each.
    tableBuffer_.resize(256 * 1024);
    size_t held = 0;
    for (;;) {
        const ssize_t count = read(file, tableBuffer_.data() + held, tableBuffer_.size() - held);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        held += size_t(count);
        const std::string_view read(tableBuffer_.data(), held);
        size_t begin = 0;
        for (size_t end; (end = read.find('\n', begin)) != std::string_view::npos; begin = end + 1)
            tableLine(read.substr(begin, end - begin));
        // A line longer than the buffer is none of a socket's.
        if (begin == 0 && held == tableBuffer_.size()) begin = held;
        std::memmove(tableBuffer_.data(), tableBuffer_.data() + begin, held - begin);
        held -= begin;
    }
    close(file);
    return true;
}

void Peers::tableLine(std::string_view line) {
    // "0: 0100007F:1F90 0100007F:D2F4 01 00000000:00000000 00:00000000
    // 00000000 1000 0 123456 ...": the socket's address, its peer's, its
    // state, queues, timer, retransmits, its owner's uid, a time-out, its
    // inode.
    std::string_view fields[10];
    if (splitFields(line, fields) < 10) return;
    Ends ends;
    Owner owner;
    unsigned state = 0;
    if (!parseEnd(fields[1], ends.peerAddress, ends.peerPort) ||
        !parseEnd(fields[2], ends.localAddress, ends.localPort) || !parse(fields[3], state, 16) ||
        !parse(fields[7], owner.uid) || !parse(fields[9], owner.inode))
        return;
    if (listeners_.contains({ends.localAddress, ends.localPort})) {
        // The other end of a connection to a listener.
        rows_[ends].peer = owner;
    } else if (listeners_.contains({ends.peerAddress, ends.peerPort}) && ends.localPort != 0) {
        // A connection's own end: taken (its inode), or waiting to be
        // (established, or closed by its peer, with none).
        Row& row = rows_[{ends.peerAddress, ends.localAddress, ends.peerPort, ends.localPort}];
        row.localInode = owner.inode;
        row.waiting = owner.inode == 0 && (state == kEstablished || state == kCloseWait);
    }
}

void Peers::noteOwnersUntold() {
    static std::atomic<bool> noted{false};
    if (noted.exchange(true)) return;
    core::Console::log(
        "web views: the proxy cannot tell which process connects to it (neither the kernel's "
        "socket diagnostics nor /proc tell): another process's connections are not refused; "
        "they meet the bounds for clients without credentials");
}

void Peers::lookAgain() {
    refreshProcesses();
    findEngineProcesses();
    lookAtEngineSockets();
}

void Peers::lookAtEngineSockets() {
    engineSockets_.clear();
    for (const EngineProcess& each : engineProcesses_) socketsOf(each.folder, "fd", engineSockets_);
    lastEngineLook_ = steadySeconds();
}

void Peers::socketsOf(int folder, const char* path, std::set<std::uint32_t>& inodes) {
    const int opened = openat(folder, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return;
    DIR* descriptors = fdopendir(opened);
    if (!descriptors) {
        close(opened);
        return;
    }
    char target[64];
    while (const dirent* entry = readdir(descriptors)) {
        const ssize_t length =
            readlinkat(dirfd(descriptors), entry->d_name, target, sizeof target - 1);
        if (length <= 0) continue;
        const std::string_view link(target, size_t(length));
        // "socket:[12345]"
        if (!link.starts_with("socket:[") || !link.ends_with(']')) continue;
        std::uint32_t inode = 0;
        if (parse(link.substr(8, link.size() - 9), inode)) inodes.insert(inode);
    }
    closedir(descriptors);
}

void Peers::refreshProcesses() {
    DIR* proc = opendir("/proc");
    if (!proc) return;
    std::map<pid_t, Process> listed;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = numberOf(entry->d_name);
        if (pid == 0) continue;
        // A process read before is the one it was while its entry is (a new
        // process under its number has a new entry), and as it was, unless
        // it is one of ours: those may have taken the engine's name since
        // (between their start and the program they run).
        const auto known = processes_.find(pid);
        if (known != processes_.end() && known->second.entry == entry->d_ino &&
            !known->second.ours) {
            listed.emplace(pid, std::move(known->second));
            continue;
        }
        const int folder = openat(dirfd(proc), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) continue;
        Process process;
        const bool read = readStat(folder, process);
        close(folder);
        if (!read) continue;
        process.entry = entry->d_ino;
        listed.emplace(pid, std::move(process));
    }
    closedir(proc);
    processes_ = std::move(listed);
    // Ours: this process's children and theirs, each started no sooner than
    // its parent (a parent's number taken by a later process once it ended
    // makes that one no parent of its).
    std::vector<std::pair<pid_t, pid_t>> children;
    children.reserve(processes_.size());
    for (auto& [pid, process] : processes_) {
        process.ours = false;
        children.emplace_back(process.parent, pid);
    }
    std::sort(children.begin(), children.end());
    std::vector<pid_t> next;
    if (processes_.contains(self_)) next.push_back(self_);
    while (!next.empty()) {
        const pid_t parent = next.back();
        next.pop_back();
        const std::uint64_t born = processes_[parent].start;
        for (auto child = std::lower_bound(children.begin(), children.end(),
                                           std::make_pair(parent, pid_t(0)));
             child != children.end() && child->first == parent; ++child) {
            Process& process = processes_[child->second];
            if (process.ours || child->second == self_ || process.start < born) continue;
            process.ours = true;
            next.push_back(child->second);
        }
    }
}

void Peers::findEngineProcesses() {
    std::vector<EngineProcess> found;
    for (const auto& [pid, process] : processes_) {
        if (!process.ours || process.name != kEngineProcessName) continue;
        const auto kept =
            std::find_if(engineProcesses_.begin(), engineProcesses_.end(),
                         [pid = pid, start = process.start](const EngineProcess& each) {
                             return each.pid == pid && each.start == start;
                         });
        if (kept != engineProcesses_.end()) {
            found.push_back(std::exchange(*kept, {}));
            continue;
        }
        // Its folder names it alone from now on, if it is still the process
        // read (its start time the one read).
        const int folder =
            open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) continue;
        Process again;
        if (readStat(folder, again) && again.start == process.start) {
            found.push_back({pid, process.start, folder});
        } else {
            close(folder);
        }
    }
    for (const EngineProcess& each : engineProcesses_)
        if (each.folder >= 0) close(each.folder);
    engineProcesses_ = std::move(found);
}

}  // namespace web::proxy
