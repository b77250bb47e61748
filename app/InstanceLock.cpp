/*
 * Claims the data folder with a non-blocking exclusive flock on zentu.lock; the open descriptor is
 * the claim, closed by the destructor or handed on by a move.
 */
#include "app/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zentu {

std::optional<InstanceLock> InstanceLock::acquire(std::filesystem::path const& data_folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(data_folder, ignored);
    int descriptor = ::open((data_folder / "zentu.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return InstanceLock(-1);
    int locked;
    // A signal that interrupts flock is retried rather than taken for a held lock.
    do
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // errno is read before close can change it: EWOULDBLOCK means another process holds the
        // lock, and any other failure gives a claim holding nothing.
        bool taken = errno == EWOULDBLOCK;
        ::close(descriptor);
        if (taken)
            return std::nullopt;
        return InstanceLock(-1);
    }
    return InstanceLock(descriptor);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

InstanceLock::~InstanceLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

}
