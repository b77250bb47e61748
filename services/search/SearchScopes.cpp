/*
 * Turns a list of search scopes, each a known scope name or a path, into canonical folders to
 * search, and decides which paths below a scope are left out. reach_of maps names to a Reach;
 * search_scope_folders expands each scope, asking for the volume list through the given function
 * at most once and only when a scope needs it. mounted_volumes reads the system mount table
 * through GIO. is_left_out_of_scope skips hidden entries and the trash, and search_scope_folders
 * uses it so that a folder below an already listed one is still added when that scope would leave
 * it out.
 */
#include "services/search/SearchScopes.h"

#include "objects/Log.h"
#include "services/search/PathText.h"
#include "support/UserFolders.h"

#include <gio/gunixmounts.h>
#include <glib.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace zentu {

namespace {

enum class Reach { Home, LocalComputer, Network, AllIndexed, Ubiquitous };

struct ScopeName {
    char16_t const* name;
    Reach reach;
};

// Matched exactly and case-sensitively; "~" stands for the home folder.
constexpr ScopeName k_scope_names[] = {
    { u"~", Reach::Home },
    { u"NSMetadataQueryUserHomeScope", Reach::Home },
    { u"kMDQueryScopeHome", Reach::Home },
    { u"NSMetadataQueryLocalComputerScope", Reach::LocalComputer },
    { u"kMDQueryScopeComputer", Reach::LocalComputer },
    { u"NSMetadataQueryIndexedLocalComputerScope", Reach::LocalComputer },
    { u"kMDQueryScopeComputerIndexed", Reach::LocalComputer },
    { u"NSMetadataQueryNetworkScope", Reach::Network },
    { u"kMDQueryScopeNetwork", Reach::Network },
    { u"NSMetadataQueryIndexedNetworkScope", Reach::Network },
    { u"kMDQueryScopeNetworkIndexed", Reach::Network },
    { u"kMDQueryScopeAllIndexed", Reach::AllIndexed },
    { u"NSMetadataQueryUbiquitousDocumentsScope", Reach::Ubiquitous },
    { u"NSMetadataQueryUbiquitousDataScope", Reach::Ubiquitous },
    { u"NSMetadataQueryAccessibleUbiquitousExternalDocumentsScope", Reach::Ubiquitous },
};

// A scope that matches no name gives nothing, and the caller then takes it as a path.
std::optional<Reach> reach_of(TextView scope)
{
    for (auto const& known : k_scope_names) {
        if (scope == known.name)
            return known.reach;
    }
    return std::nullopt;
}

// File systems whose files live on another machine.
bool is_network_file_system(std::string_view type)
{
    // The mount's type must match one of these exactly.
    static constexpr std::string_view k_types[] = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "coda", "ceph", "glusterfs", "lustre", "davfs",
        "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.davfs2", "fuse.glusterfs", "fuse.cephfs", "fuse.gvfsd-fuse",
    };
    return std::find(std::begin(k_types), std::end(k_types), type) != std::end(k_types);
}

// Containment is at a "/" boundary: "/data2" is not within "/data", and "/" contains every path; a
// folder with a trailing slash other than "/" would not match.
bool is_within(std::string const& path, std::string const& folder)
{
    if (path == folder || folder == "/")
        return true;
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string canonical(std::string const& path)
{
    // With no base folder given, a relative path is taken against the current working folder, and
    // "." and ".." are resolved as text without following symbolic links.
    gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
    std::string result = absolute;
    g_free(absolute);
    return result;
}

}

std::vector<MountedVolume> mounted_volumes()
{
    std::vector<MountedVolume> volumes;
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* entry = mounts; entry; entry = entry->next) {
        auto* mount = static_cast<GUnixMountEntry*>(entry->data);
        MountedVolume volume;
        volume.path = g_unix_mount_get_mount_path(mount);
        volume.file_system = g_unix_mount_get_fs_type(mount);
        volume.user_visible = g_unix_mount_guess_should_display(mount);
        volume.system_internal = g_unix_mount_is_system_internal(mount);
        // The desktop mounts the network shares people open under the
        // user's runtime folder, a place it otherwise counts as its own.
        if (volume.file_system == "fuse.gvfsd-fuse")
            volume.system_internal = volume.path != std::string(g_get_user_runtime_dir()) + "/gvfs";
        volumes.push_back(std::move(volume));
        // Each entry is freed right after its fields are read, and the list itself after the loop.
        g_unix_mount_free(mount);
    }
    g_list_free(mounts);
    return volumes;
}

std::vector<std::string> search_scope_folders(std::vector<Text> const& scopes, std::string const& home,
    std::function<std::vector<MountedVolume>()> const& volumes, std::string const& trash)
{
    std::vector<std::string> folders;
    // A folder is skipped when an already listed one contains it and would not leave it out; with
    // "/a" listed, "/a/b" is skipped but "/a/.cache" is added. Order matters: "/a/b" then "/a"
    // keeps both.
    auto add = [&](std::string const& path) {
        std::string folder = canonical(path);
        if (std::none_of(folders.begin(), folders.end(), [&](auto const& listed) {
                return is_within(folder, listed) && !is_left_out_of_scope(listed, folder, trash);
            }))
            folders.push_back(std::move(folder));
    };
    // Filled on first use, so scopes that need no volumes never read the mount table, and several
    // that do read it once.
    std::optional<std::vector<MountedVolume>> mounted;
    auto each_volume = [&](bool network, auto&& use) {
        if (!mounted)
            mounted = volumes();
        for (auto const& volume : *mounted) {
            if (is_network_file_system(volume.file_system) != network)
                continue;
            // A network file system counts wherever it is mounted: the
            // script asked for the network by name. A local one only where
            // people see it as a volume of its own.
            if (network ? !volume.system_internal : volume.user_visible)
                use(volume.path);
        }
    };
    // Home first, then every local volume people see as its own.
    auto add_local_computer = [&] {
        add(home);
        each_volume(false, add);
    };
    auto add_network = [&] {
        // Reports whether any network volume was found, even when add skipped it as already
        // covered.
        bool any = false;
        each_volume(true, [&](std::string const& path) {
            any = true;
            add(path);
        });
        return any;
    };

    for (auto const& scope : scopes) {
        if (scope.empty())
            continue;
        auto reach = reach_of(scope);
        if (!reach) {
            // A path; a relative one is taken from the working folder.
            add(path_bytes(scope));
            continue;
        }
        switch (*reach) {
        case Reach::Home:
            add(home);
            break;
        case Reach::LocalComputer:
            add_local_computer();
            break;
        case Reach::Network:
            if (!add_network())
                log_line("search scope %@: no network file system is mounted; it finds nothing", { Value::string(scope) });
            break;
        // Unlike a plain network scope, no message is logged here when no network file system is
        // mounted.
        case Reach::AllIndexed:
            add_local_computer();
            add_network();
            break;
        // Nothing is added, so this scope alone yields no folders.
        case Reach::Ubiquitous:
            log_line("search scope %@: there is no cloud document store on this system; it finds nothing",
                { Value::string(scope) });
            break;
        }
    }
    return folders;
}

std::string user_trash_folder()
{
    std::string folder = user_data_folder().string();
    // Trailing slashes are trimmed first, so "/x/" gives "/x/Trash" with a single slash.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/Trash";
}

bool is_left_out_of_scope(std::string const& scope, std::string const& path, std::string const& trash)
{
    // The scope itself and paths outside it are never left out.
    if (path == scope || !is_within(path, scope))
        return false;
    // The trash counts only when the scope is outside it.
    if (is_within(path, trash) && !is_within(scope, trash))
        return true;
    // The part of the path below the scope: for scope "/a" and path "/a/b/.c" it is "b/.c"; for
    // "/" only the leading slash is dropped.
    std::string_view rest = std::string_view(path).substr(scope == "/" ? 1 : scope.size() + 1);
    // Each component is checked at its start, so any hidden folder along the way leaves the path
    // out: in "b/.c" the second component starts with ".".
    for (size_t at = 0; at < rest.size();) {
        if (rest[at] == '.')
            return true;
        auto slash = rest.find('/', at);
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    return false;
}

}
