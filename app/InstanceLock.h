#pragma once

#include <filesystem>
#include <optional>

namespace zentu {

// The claim of one running application on its data folder: two
// applications on one main.db would each change what the other shows, so
// the second one to start finds the claim taken and stops. The claim is an
// advisory lock on the file "zentu.lock" in the folder, which the system
// lets go when the process ends, however it ends.
class InstanceLock {
public:
    // The claim, or nothing when another process holds it. A folder where
    // no lock file can be made (read-only) cannot be claimed, and gives a
    // claim that holds nothing: the application runs as it would without.
    static std::optional<InstanceLock> acquire(std::filesystem::path const& data_folder);
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(InstanceLock const&) = delete;
    InstanceLock& operator=(InstanceLock const&) = delete;

private:
    explicit InstanceLock(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor { -1 };
};

}
