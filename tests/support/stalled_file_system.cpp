/*
 * Serves a read-only FUSE file system from a thread of the test itself. The constructor opens
 * /dev/fuse, mounts it and starts serve, whose answers show a root holding one file of the given
 * name and size. Each read of that file is counted and left unanswered, so the reading program
 * blocks until the read is interrupted; serve then answers EINTR. Tests use waitForReads or
 * reads() under m_mutex, which serve shares through m_waitingReads, m_reads and m_readBegun. The
 * destructor stops serve through the m_stop pipe before it closes the device and detaches the
 * mount.
 */
#include "support/stalled_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tintmill::test {

namespace {

constexpr std::uint64_t fileNode = 2; // the root is FUSE_ROOT_ID
// How long the kernel may keep lookups and attributes, so it asks for them again rarely.
constexpr std::uint64_t cacheSeconds = 3600;

fuse_attr attributesOf(std::uint64_t node, std::uint64_t size) {
    fuse_attr attr{};
    attr.ino = node;
    attr.uid = ::geteuid();
    attr.gid = ::getegid();
    attr.blksize = 4096;
    if (node == FUSE_ROOT_ID) {
        attr.mode = S_IFDIR | 0755;
        attr.nlink = 2;
    } else {
        attr.mode = S_IFREG | 0644;
        attr.nlink = 1;
        attr.size = size;
        // Whole 512-byte blocks, rounded down: a size of 1000 gives 1.
        attr.blocks = size / 512;
    }
    return attr;
}

} // namespace

// Empty when the file system can be mounted here, otherwise the reason it cannot.
std::string StalledFileSystem::whyNot() {
    if (::geteuid() != 0)
        return "needs root, to mount a FUSE file system";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "needs /dev/fuse (FUSE)";
    return {};
}

StalledFileSystem::StalledFileSystem(std::filesystem::path mountPoint, std::string fileName,
                                     std::uint64_t size)
    : m_mountPoint(std::move(mountPoint)), m_fileName(std::move(fileName)), m_size(size) {
    // Not handed on to the programs the test starts: closing it must end the file system.
    m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_device < 0)
        throw std::runtime_error(std::string("cannot open /dev/fuse: ") + std::strerror(errno));
    const std::string options = "fd=" + std::to_string(m_device) +
                                ",rootmode=40000,user_id=" + std::to_string(::geteuid()) +
                                ",group_id=" + std::to_string(::getegid());
    // The server thread starts only after both the pipe and the mount succeed.
    if (::pipe2(m_stop, O_CLOEXEC) != 0 ||
        ::mount("tintmill-stalled", m_mountPoint.c_str(), "fuse", MS_NOSUID | MS_NODEV | MS_RDONLY,
                options.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(m_device);
        throw std::runtime_error("cannot mount a FUSE file system on " + m_mountPoint.string() +
                                 ": " + reason);
    }
    m_server = std::thread([this] { serve(); });
}

// Wakes serve through the pipe and joins it before closing the device, so serve never reads a
// closed descriptor.
StalledFileSystem::~StalledFileSystem() {
    (void)::write(m_stop[1], "", 1);
    m_server.join();
    // Closing the device aborts the connection: every request still waiting fails at once.
    ::close(m_device);
    ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    ::close(m_stop[0]);
    ::close(m_stop[1]);
}

std::size_t StalledFileSystem::reads() {
    const std::lock_guard lock(m_mutex);
    return m_reads;
}

bool StalledFileSystem::waitForReads(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked first and after each wake-up, so a count already reached returns
    // true at once; false means the timeout passed.
    return m_readBegun.wait_for(lock, timeout, [&] { return m_reads >= count; });
}

void StalledFileSystem::reply(std::uint64_t unique, int error, const void* body, std::size_t size) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + size);
    // FUSE replies carry a negated errno, 0 for success; without a body only the header is
    // written.
    header.error = -error;
    header.unique = unique;
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void*>(body), size}};
    (void)::writev(m_device, parts, body ? 2 : 1);
}

void StalledFileSystem::serve() {
    // Room for any request the kernel may send.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
    for (;;) {
        pollfd waitFor[2] = {{m_device, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(waitFor, 2, -1) < 0)
            continue;
        // The stop pipe is checked before the device, so a stop request wins over a pending
        // request.
        if (waitFor[1].revents)
            return;
        const ssize_t got = ::read(m_device, buffer.data(), buffer.size());
        if (got < 0) {
            // A request taken back before it was read; anything else ends the file system.
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT)
                continue;
            return;
        }
        fuse_in_header in{};
        std::memcpy(&in, buffer.data(), sizeof in);
        const char* body = buffer.data() + sizeof in;
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            std::memcpy(&init, body, sizeof init);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            // Agrees on the lower of the kernel's minor version and the one these headers know.
            out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 4096;
            out.time_gran = 1;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_LOOKUP: {
            // The name follows the header as a null-terminated string, so only that exact name in
            // the root resolves.
            if (in.nodeid != FUSE_ROOT_ID || m_fileName != body) {
                reply(in.unique, ENOENT);
                break;
            }
            fuse_entry_out out{};
            out.nodeid = fileNode;
            out.generation = 1;
            out.entry_valid = cacheSeconds;
            out.attr_valid = cacheSeconds;
            out.attr = attributesOf(fileNode, m_size);
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_GETATTR: {
            fuse_attr_out out{};
            out.attr_valid = cacheSeconds;
            // Answers for any node: the root gets directory attributes, every other node the
            // file's.
            out.attr = attributesOf(in.nodeid, m_size);
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            // Every read comes here as it is made, past the page cache.
            fuse_open_out out{};
            out.fh = in.nodeid;
            out.open_flags = in.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_READ: {
            const std::lock_guard lock(m_mutex);
            // The request's unique id is kept so that an interrupt can be matched to it; waiters
            // are woken after the count grows.
            m_waitingReads.push_back(in.unique);
            ++m_reads;
            m_readBegun.notify_all();
            break; // never answered, unless interrupted
        }
        case FUSE_INTERRUPT: {
            fuse_interrupt_in interrupt{};
            std::memcpy(&interrupt, body, sizeof interrupt);
            const std::lock_guard lock(m_mutex);
            // Only a read still waiting is answered, and erasing it means a repeated interrupt for
            // the same read gets no second reply.
            if (std::erase(m_waitingReads, interrupt.unique) > 0)
                reply(interrupt.unique, EINTR);
            break;
        }
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.bsize = 4096;
            out.st.namelen = 255;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_READDIR:
            reply(in.unique, 0); // no entries: nothing lists it
            break;
        case FUSE_FLUSH:
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_ACCESS:
            reply(in.unique, 0);
            break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
            break; // never answered
        // Answered, then the loop ends, as the kernel is closing the connection.
        case FUSE_DESTROY:
            reply(in.unique, 0);
            return;
        default:
            reply(in.unique, ENOSYS);
            break;
        }
    }
}

} // namespace tintmill::test
