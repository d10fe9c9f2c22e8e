/*
 * Wraps POSIX file calls for the program's folders and files, turning each errno into a FileResult
 * failure whose message names the action, the path and the system's error text. Paths for the
 * program's data come from environment variables with fallbacks, and createDirectory makes them
 * with owner-only or everyone modes. writeAtomically replaces a file through a temporary file
 * beside it whose name starts with the writer's pid, so removeAbandonedTemporaryFiles can later
 * delete those whose writer has gone. createProcessFolder gives a process a folder it keeps locked
 * with flock until it exits, and sweeps unlocked ones of the same prefix left by earlier
 * processes.
 */
#include "core/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace core {

namespace {

// Owner read/write only, or readable by all; the umask can still narrow either.
mode_t fileMode(Visibility visibility) {
    return visibility == Visibility::everyone ? 0644 : 0600;
}

mode_t folderMode(Visibility visibility) {
    return visibility == Visibility::everyone ? 0755 : 0700;
}

// The GNU variant's answer is copied into the std::string before buffer goes out of scope, so it
// does not matter whether it points into buffer.
std::string errorText(int number) {
    char buffer[256];
    // GNU strerror_r: answers a pointer that may or may not be buffer.
    return strerror_r(number, buffer, sizeof buffer);
}

FileResult<> failure(std::string_view what, const std::string& path, int number) {
    return FileResult<>::failure(std::string(what) + " '" + path + "': " + errorText(number),
                                 number);
}

// An unset variable and an empty one both give "", and callers treat both as absent.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// HOME wins even when set to a relative path; only when it is unset or empty is the password
// database asked, and "/tmp" is the last resort when that fails too.
std::string userHome() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
        return found->pw_dir;
    }
    return "/tmp";
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives ".": the recursion in createDirectory
// stops on the last two.
std::string parentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A write may take only part of the bytes, so the view is advanced by what went and the rest is
// written again; an interrupted write is retried.
FileResult<> writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure("cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

// Makes the rename done by writeAtomically durable: the folder's entry, not just the file's data,
// reaches the disk.
FileResult<> syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure("cannot open folder", folder, errno);
    // Some file systems cannot sync a folder; the rename has happened either way.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    // Saved before close, which may change errno.
    const int number = errno;
    ::close(fd);
    if (!synced) return failure("cannot flush folder", folder, number);
    return {};
}

// ".<name>.tmp-": the temporary files for path are "<prefix><pid>-<tid>-<count>".
std::string temporaryPrefix(const std::string& path) {
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict on
    // the chained operator+ of a literal and a substring.
    const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
    // For "/a/b/data.json" the prefix is ".data.json.tmp-"; with no slash in path, find_last_of
    // gives npos and npos + 1 wraps to 0, so the whole path is the name. The reserve counts 1 for
    // '.' and 5 for ".tmp-".
    std::string prefix;
    prefix.reserve(name.size() + 6);
    prefix += '.';
    prefix += name;
    prefix += ".tmp-";
    return prefix;
}

// Opens a new temporary file beside path; answers its name through tempPath.
int openTemporaryBeside(const std::string& path, std::string& tempPath, mode_t mode) {
    // Shared by all threads; together with the pid and thread id it makes each try's name new,
    // e.g. "/a/b/.data.json.tmp-1234-1240-7".
    static std::atomic<unsigned> counter{0};
    const std::string stem = parentFolder(path) + "/" + temporaryPrefix(path);
    // O_EXCL never opens a file that already exists, so a name clash only moves on to the next
    // count; any other error ends the tries at once with errno as open left it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = stem + std::to_string(getpid()) + "-" + std::to_string(gettid()) + "-" +
                   std::to_string(counter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // After 100 clashes the caller sees EEXIST, as from the last open.
    errno = EEXIST;
    return -1;
}

// The start time of a running process, in clock ticks after boot (the 22nd
// field of /proc/<pid>/stat); 0 when no such process runs.
unsigned long long processStartTime(pid_t pid) {
    // Reads one block; a stat line is short enough to fit the 1023 bytes and the terminating zero.
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[1024];
    const ssize_t size = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (size <= 0) return 0;
    buffer[size] = '\0';
    // The name in parentheses may hold spaces and parentheses itself.
    const char* field = std::strrchr(buffer, ')');
    if (!field) return 0;
    // Starting at the last ')', each step lands on the space before the next field: the first on
    // the space before field 3, the twentieth on the space before field 22.
    for (int number = 2; number < 22 && field; ++number) field = std::strchr(field + 1, ' ');
    return field ? std::strtoull(field + 1, nullptr, 10) : 0;
}

// Whether a name is one createProcessFolder gives, "<pid>.<start time>-XXXXXX"
// (prefix removed): nothing else of the prefix is ever removed.
bool isProcessFolderName(std::string_view name) {
    // "1234.5678-a1B2c3": dot 4, dash 9; at least one digit between them, and exactly six
    // characters after the dash, as mkdtemp fills in.
    const size_t dot = name.find('.');
    const size_t dash = name.find('-');
    if (dot == std::string_view::npos || dash == std::string_view::npos || dot == 0 ||
        dash < dot + 2 || name.size() != dash + 7)
        return false;
    const auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(name.substr(0, dot)) && digits(name.substr(dot + 1, dash - dot - 1));
}

// The file in a process folder whose lock its process holds while it runs.
constexpr const char* kProcessFolderLock = "/.lock";

// Takes the lock of a process folder: a descriptor holding it, or -1 when
// its process (or a child it forked) still holds it, or the folder has no
// lock file (one being made, or not one of ours to judge: anything but a
// regular file, which is all we ever make). Opened without blocking, so a
// FIFO or a device in its place cannot hold up the start.
int takeProcessFolderLock(const std::string& folder) {
    // O_NOFOLLOW refuses a symbolic link in place of the lock file.
    const int fd = ::open((folder + kProcessFolderLock).c_str(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info {};
    // A lock taken here means its holder has exited, since flock locks are released when the last
    // descriptor of a process and its children closes.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Puts a lock file in a new folder and holds its lock for the rest of the
// process's life (the descriptor stays open on purpose). The file gets its
// name once locked, so no other process can find it unlocked meanwhile.
bool lockNewProcessFolder(const std::string& folder) {
    // Made under a name no sweep looks for, so a half-made lock file is never judged.
    const std::string making = folder + "/.lock-making";
    const int fd = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The folder was just made empty by mkdtemp, so O_EXCL fails only on an error.
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(making.c_str(), (folder + kProcessFolderLock).c_str()) != 0) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace

std::string FileManager::runtimeDirectory() {
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    // Only an absolute value that names an existing folder is used; otherwise the standard temp
    // folder, or "/tmp" when even that cannot be found.
    if (!runtime.empty() && runtime.front() == '/' && isDirectory(runtime)) return runtime;
    std::error_code ignored;
    std::string temporary = std::filesystem::temp_directory_path(ignored).string();
    return temporary.empty() ? "/tmp" : temporary;
}

FileResult<std::string> FileManager::createProcessFolder(const std::string& parent,
                                                         std::string_view prefix) {
    using Result = FileResult<std::string>;
    // A folder that cannot be listed skips the sweep but not the creation below.
    if (const auto names = contentsOfDirectory(parent)) {
        for (const auto& name : names.value()) {
            if (!name.starts_with(prefix) ||
                !isProcessFolderName(std::string_view(name).substr(prefix.size())))
                continue;
            const std::string path = parent + "/" + name;
            struct stat info {};
            // lstat keeps a symbolic link from passing as a folder; folders of other users are
            // left alone.
            if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
                info.st_uid != ::geteuid())
                continue;
            // Removed while its lock is held, so that no two starts race for it.
            if (const int lock = takeProcessFolderLock(path); lock >= 0) {
                (void)removeItem(path);
                ::close(lock);
            }
        }
    }
    const pid_t self = ::getpid();
    // The name records the pid and its start time, so two processes that got the same pid at
    // different times get different names, and mkdtemp's six characters make it unique still.
    std::string pattern = parent + "/" + std::string(prefix) + std::to_string(self) + "." +
                          std::to_string(processStartTime(self)) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return Result::failure(failure("cannot create a folder in", parent, errno));
    // Until the lock is taken, a sweep in another process finds no lock file and skips the folder,
    // so it is not removed from under us.
    if (!lockNewProcessFolder(pattern)) {
        // Kept before removeItem, whose calls may change errno.
        const int error = errno;
        (void)removeItem(pattern);
        return Result::failure(failure("cannot lock the folder", pattern, error));
    }
    return pattern;
}

std::string FileManager::homeDirectory() {
    // VANTOR_HOME is taken as given, relative or not.
    std::string home = environment("VANTOR_HOME");
    if (!home.empty()) return home;
    const std::string data = environment("XDG_DATA_HOME");
    // Relative values are invalid by the XDG rules and ignored.
    if (!data.empty() && data.front() == '/') return data + "/vantor";
    return userHome() + "/.local/share/vantor";
}

// With only HOME=/home/u set, Caches gives "/home/u/.local/share/vantor/Library/Caches"; nothing
// here creates the folder.
std::string FileManager::folderPath(Folder folder) {
    const char* relative = "";
    switch (folder) {
    case Folder::Documents:
        relative = "Documents";
        break;
    case Folder::Caches:
        relative = "Library/Caches";
        break;
    case Folder::Preferences:
        relative = "Library/Preferences";
        break;
    case Folder::Temporary:
        relative = "tmp";
        break;
    case Folder::Album:
        relative = "Album";
        break;
    }
    return homeDirectory() + "/" + relative;
}

FileResult<std::string> FileManager::createFolder(Folder folder) {
    std::string path = folderPath(folder);
    const auto created = createDirectory(path, true);
    if (!created) return FileResult<std::string>::failure(created);
    return path;
}

FileResult<> FileManager::createDirectory(const std::string& path, bool withIntermediates,
                                          Visibility visibility) {
    // An empty path would otherwise reach mkdir; ENOENT matches what mkdir answers for it.
    if (path.empty()) return failure("cannot create folder", path, ENOENT);
    if (withIntermediates) {
        const std::string parent = parentFolder(path);
        // For "/x/y/z" with only "/x" there, this recurses to make "/x/y" first, then falls
        // through to make "/x/y/z"; "/" and "." end the recursion since they always exist.
        if (parent != path && parent != "/" && parent != "." && !isDirectory(parent)) {
            const auto made = createDirectory(parent, true, visibility);
            if (!made) return made;
        }
    }
    if (::mkdir(path.c_str(), folderMode(visibility)) == 0) return {};
    const int number = errno;
    // Another thread or process making the same folder first still counts as success; a file of
    // the same name does not.
    if (number == EEXIST) {
        if (isDirectory(path)) return {};
        return FileResult<>::failure("cannot create folder '" + path + "': a file is in the way",
                                     EEXIST);
    }
    return failure("cannot create folder", path, number);
}

FileResult<> FileManager::removeItem(const std::string& path) {
    struct stat info {};
    // lstat, so a symbolic link is unlinked itself and its target is left alone, even when the
    // target is a folder.
    if (::lstat(path.c_str(), &info) != 0) return failure("cannot remove", path, errno);
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) return failure("cannot remove", path, errno);
        return {};
    }
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) return failure("cannot remove", path, error.value());
    return {};
}

FileResult<> FileManager::moveItem(const std::string& from, const std::string& to) {
    // rename cannot cross file systems; that case fails with EXDEV rather than copying.
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    const int number = errno;
    return FileResult<>::failure("cannot move '" + from + "' to '" + to + "': " + errorText(number),
                                 number);
}

bool FileManager::fileExists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a dangling link, or a path that cannot be looked at, answers
    // false.
    return ::stat(path.c_str(), &info) == 0;
}

FileResult<std::string> FileManager::resolvedPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which is freed once copied.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return FileResult<std::string>::failure(failure("cannot resolve", path, errno));
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool FileManager::isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileResult<> FileManager::writeAtomically(const std::string& path, std::string_view bytes,
                                          Visibility visibility) {
    // A trailing slash names a folder, which cannot be replaced by a file.
    if (path.empty() || path.back() == '/') return failure("cannot write", path, EISDIR);
    std::string tempPath;
    const int fd = openTemporaryBeside(path, tempPath, fileMode(visibility));
    if (fd < 0) return failure("cannot create a temporary file for", path, errno);

    auto result = writeAll(fd, bytes, tempPath);
    // The data is flushed before the rename, so the name never points at contents still only in
    // memory: a reader sees the old file or the whole new one.
    if (result && ::fsync(fd) != 0) result = failure("cannot flush", tempPath, errno);
    // A close error is reported only when nothing failed before it, so the first failure is what
    // the caller sees.
    if (::close(fd) != 0 && result) result = failure("cannot close", tempPath, errno);
    if (result && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        result = failure("cannot replace", path, errno);
    }
    // On any failure the temporary file is removed and path keeps its old contents.
    if (!result) {
        ::unlink(tempPath.c_str());
        return result;
    }
    return syncFolder(parentFolder(path));
}

FileResult<> FileManager::writeAtomically(const std::string& path,
                                          std::span<const std::uint8_t> bytes,
                                          Visibility visibility) {
    // Reinterprets the same bytes as characters; nothing is copied.
    return writeAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        visibility);
}

size_t FileManager::removeAbandonedTemporaryFiles(const std::string& path) {
    const std::string folder = parentFolder(path);
    const std::string prefix = temporaryPrefix(path);
    const auto names = contentsOfDirectory(folder);
    if (!names) return 0;
    size_t removed = 0;
    for (const auto& name : names.value()) {
        if (!name.starts_with(prefix)) continue;
        // atol stops at the '-' after the pid: ".data.json.tmp-1234-1240-7" gives 1234. A name
        // that does not start with digits gives 0 and is kept.
        const pid_t writer = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
        // ESRCH is the only proof the process is gone; EPERM means it runs under another user and
        // the file stays.
        const bool writerGone = writer > 0 && ::kill(writer, 0) != 0 && errno == ESRCH;
        if (writerGone && ::unlink((folder + "/" + name).c_str()) == 0) ++removed;
    }
    return removed;
}

// Fails with EEXIST when path already exists, so of several callers only one creates it; no fsync
// is done.
FileResult<> FileManager::createExclusively(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          fileMode(Visibility::ownerOnly));
    if (fd < 0) return failure("cannot create", path, errno);
    auto result = writeAll(fd, bytes, path);
    if (::close(fd) != 0 && result) result = failure("cannot close", path, errno);
    // A file only partly written is not left behind.
    if (!result) ::unlink(path.c_str());
    return result;
}

FileResult<std::string> FileManager::readFile(const std::string& path) {
    using Result = FileResult<std::string>;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result::failure(failure("cannot read", path, errno));
    struct stat info {};
    // If fstat fails, info stays zeroed: the folder check is skipped and no space is reserved, but
    // the read goes on.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return Result::failure(failure("cannot read", path, EISDIR));
    }
    std::string contents;
    // Only a hint: files of size 0 in stat, such as those in /proc, are still read to their end.
    if (info.st_size > 0) contents.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            const int number = errno;
            ::close(fd);
            return Result::failure(failure("cannot read", path, number));
        }
        contents.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return contents;
}

FileResult<std::uint64_t> FileManager::fileSize(const std::string& path) {
    using Result = FileResult<std::uint64_t>;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return Result::failure(failure("cannot read the size of", path, errno));
    }
    if (S_ISDIR(info.st_mode))
        return Result::failure(failure("cannot read the size of", path, EISDIR));
    return static_cast<std::uint64_t>(info.st_size);
}

FileResult<std::int64_t> FileManager::creationTime(const std::string& path) {
    using Result = FileResult<std::int64_t>;
    struct statx info {};
    // Birth time is asked for but not every file system reports it; stx_mask tells whether it
    // came.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) {
        return Result::failure(failure("cannot read the creation time of", path, errno));
    }
    if (info.stx_mask & STATX_BTIME) return static_cast<std::int64_t>(info.stx_btime.tv_sec);
    // Seconds only; the nanoseconds are dropped.
    return static_cast<std::int64_t>(info.stx_mtime.tv_sec);
}

FileResult<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
    using Result = FileResult<std::vector<std::string>>;
    DIR* folder = ::opendir(path.c_str());
    if (!folder) return Result::failure(failure("cannot list", path, errno));
    std::vector<std::string> names;
    // readdir answers null both at the end and on an error, so errno is cleared before each call
    // to tell them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const int number = errno;
    ::closedir(folder);
    if (number != 0) return Result::failure(failure("cannot list", path, number));
    // Sorted, so callers get the same order whatever order the file system keeps.
    std::sort(names.begin(), names.end());
    return names;
}

FileResult<VolumeSpace> FileManager::volumeSpace(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        return FileResult<VolumeSpace>::failure(failure("cannot read the volume of", path, errno));
    }
    // f_bavail counts the blocks unprivileged users can still use, fewer than the free blocks;
    // each count is scaled by the fragment size to give bytes.
    return VolumeSpace{static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize,
                       static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize};
}

}  // namespace core
