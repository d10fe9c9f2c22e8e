#include "web/proxy/ProxyPeers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

namespace web::proxy {

namespace {

std::atomic<std::uint64_t> refusedConnections{0};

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

}  // namespace

Peers::Peers() : uid_(geteuid()), self_(getpid()) {
    diagnostics_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
}

Peers::~Peers() {
    if (diagnostics_ >= 0) close(diagnostics_);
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
    std::vector<Peer> peers(connections.size(), Peer::own);
    std::vector<std::pair<size_t, std::uint32_t>> unknown;
    for (size_t i = 0; i < connections.size(); ++i) {
        Owner owner;
        if (!ownerOf(connections[i], owner)) continue;
        if (owner.uid != uid_) {
            peers[i] = Peer::otherUser;
        } else if (engineSockets_.contains(owner.inode)) {
            peers[i] = Peer::engine;
        } else if (!ownSockets_.contains(owner.inode)) {
            unknown.emplace_back(i, owner.inode);
        }
    }
    if (unknown.empty()) return peers;
    if (!look) {
        // The engine's processes as last seen tell their new sockets now, at
        // a fraction of a look's cost: the engine's connections never wait
        // for one unless a new network process made them.
        if (steadySeconds() >= lastEngineLook_ + kEngineLookSeconds) lookAtEngineSockets();
        for (const auto& [index, inode] : unknown)
            peers[index] = engineSockets_.contains(inode) ? Peer::engine : Peer::undecided;
        return peers;
    }
    // New sockets of the engine's (or of a network process started since),
    // or of this process.
    lookAgain();
    bool ownLooked = false;
    for (const auto& [index, inode] : unknown) {
        if (engineSockets_.contains(inode)) {
            peers[index] = Peer::engine;
            continue;
        }
        if (!std::exchange(ownLooked, true)) {
            ownSockets_.clear();
            socketsOf("self", ownSockets_);
        }
        peers[index] = ownSockets_.contains(inode) ? Peer::own : Peer::otherProcess;
    }
    // The next a while after this one ended, however long it took.
    lastLook_ = steadySeconds();
    return peers;
}

bool Peers::ownerOf(const Accepted& connection, Owner& owner) {
    const sockaddr_in& local = connection.local;
    const sockaddr_in& peer = connection.peer;
    if (diagnostics_ < 0 || local.sin_family != AF_INET || peer.sin_family != AF_INET) return false;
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
    // The other end's socket: its address is the peer's, its peer ours.
    request.body.id.idiag_sport = peer.sin_port;
    request.body.id.idiag_dport = local.sin_port;
    request.body.id.idiag_src[0] = peer.sin_addr.s_addr;
    request.body.id.idiag_dst[0] = local.sin_addr.s_addr;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(diagnostics_, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != ssize_t(sizeof request))
        return false;
    // The kernel answers within the send: an answer not there yet is none.
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        ssize_t count = recv(diagnostics_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count <= 0) return false;
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, count);
             message = NLMSG_NEXT(message, count)) {
            // An answer to an earlier question that came late is passed by.
            if (message->nlmsg_seq != sequence_) continue;
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return false;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            owner.uid = found->idiag_uid;
            owner.inode = found->idiag_inode;
            return true;
        }
    }
}

void Peers::lookAgain() {
    refreshProcesses();
    lookAtEngineSockets();
}

void Peers::lookAtEngineSockets() {
    engineSockets_.clear();
    for (const pid_t pid : engineProcesses_) socketsOf(std::to_string(pid), engineSockets_);
    lastEngineLook_ = steadySeconds();
}

void Peers::socketsOf(const std::string& process, std::set<std::uint32_t>& inodes) {
    const std::string folder = "/proc/" + process + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    if (!descriptors) return;
    char target[64];
    while (const dirent* entry = readdir(descriptors)) {
        const ssize_t length =
            readlinkat(dirfd(descriptors), entry->d_name, target, sizeof target - 1);
        if (length <= 0) continue;
        const std::string_view link(target, size_t(length));
        // "socket:[12345]"
        if (!link.starts_with("socket:[") || !link.ends_with(']')) continue;
        std::uint32_t inode = 0;
        const auto digits = link.substr(8, link.size() - 9);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), inode).ec == std::errc())
            inodes.insert(inode);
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
        const auto known = processes_.find(pid);
        // Only new processes are read, and the engine's again (a number
        // used anew is rare; for them it would matter).
        const bool engine = known != processes_.end() &&
                            std::find(engineProcesses_.begin(), engineProcesses_.end(), pid) !=
                                engineProcesses_.end();
        if (known != processes_.end() && !engine) {
            listed.emplace(pid, std::move(known->second));
            continue;
        }
        const int folder = openat(dirfd(proc), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) continue;
        // "pid (name) state parent ..."; the name may hold anything.
        const std::string stat = readSmall(folder, "stat");
        close(folder);
        const size_t open = stat.find('(');
        const size_t shut = stat.rfind(')');
        if (open == std::string::npos || shut == std::string::npos || shut + 4 > stat.size())
            continue;
        Process process;
        process.name = stat.substr(open + 1, shut - open - 1);
        const std::string_view rest = std::string_view(stat).substr(shut + 4);
        (void)std::from_chars(rest.data(), rest.data() + rest.size(), process.parent);
        listed.emplace(pid, std::move(process));
    }
    closedir(proc);
    processes_ = std::move(listed);
    engineProcesses_.clear();
    for (const auto& [pid, process] : processes_)
        if (process.name == kEngineProcessName && descendsFromUs(pid))
            engineProcesses_.push_back(pid);
}

bool Peers::descendsFromUs(pid_t pid) const {
    // A chain no longer than the processes listed: a loop ends it.
    for (size_t steps = 0; steps <= processes_.size(); ++steps) {
        const auto found = processes_.find(pid);
        if (found == processes_.end()) return false;
        pid = found->second.parent;
        if (pid == self_) return true;
        if (pid <= 1) return false;
    }
    return false;
}

}  // namespace web::proxy
