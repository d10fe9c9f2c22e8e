// Preloaded (LD_PRELOAD) into a test process: the kernel's socket
// diagnostics are refused to it, as a seccomp filter, a sandboxing kernel
// or a kernel built without them would refuse them (a netlink socket of
// NETLINK_SOCK_DIAG cannot be made: EPERM). While the variable
// VANTOR_NO_SOCKET_TABLES is set and not empty, the socket tables under
// /proc (net/tcp, net/tcp6) cannot be opened either (EACCES), so that
// nothing tells who holds the other end of a connection.

#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

int socket(int domain, int type, int protocol) {
    static int (*real)(int, int, int);
    if (domain == AF_NETLINK && protocol == NETLINK_SOCK_DIAG) {
        errno = EPERM;
        return -1;
    }
    if (!real) real = (int (*)(int, int, int))dlsym(RTLD_NEXT, "socket");
    return real(domain, type, protocol);
}

static int refused(const char* path) {
    const char* hidden = getenv("VANTOR_NO_SOCKET_TABLES");
    if (!hidden || !*hidden || !path || strncmp(path, "/proc/", 6) != 0) return 0;
    const char* table = strstr(path, "/net/tcp");
    return table && (strcmp(table, "/net/tcp") == 0 || strcmp(table, "/net/tcp6") == 0);
}

// The mode argument, when the flags ask for one.
#define MODE_OF(flags, mode)                                                                       \
    do {                                                                                           \
        if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                   \
            va_list arguments;                                                                     \
            va_start(arguments, flags);                                                            \
            mode = va_arg(arguments, int);                                                         \
            va_end(arguments);                                                                     \
        }                                                                                          \
    } while (0)

#define OPEN_AT(name)                                                                              \
    int name(int folder, const char* path, int flags, ...) {                                       \
        static int (*real)(int, const char*, int, ...);                                            \
        int mode = 0;                                                                              \
        MODE_OF(flags, mode);                                                                      \
        if (refused(path)) {                                                                       \
            errno = EACCES;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #name);            \
        return real(folder, path, flags, mode);                                                    \
    }

#define OPEN(name)                                                                                 \
    int name(const char* path, int flags, ...) {                                                   \
        static int (*real)(const char*, int, ...);                                                 \
        int mode = 0;                                                                              \
        MODE_OF(flags, mode);                                                                      \
        if (refused(path)) {                                                                       \
            errno = EACCES;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name);                 \
        return real(path, flags, mode);                                                            \
    }

OPEN(open)
OPEN(open64)
OPEN_AT(openat)
OPEN_AT(openat64)
