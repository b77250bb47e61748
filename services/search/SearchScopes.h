#pragma once

#include "support/Unicode.h"

#include <functional>
#include <string>
#include <vector>

namespace zentu {

// A mounted file system, as the scope names need to know it.
struct MountedVolume {
    std::string path;
    std::string file_system;  // "ext4", "nfs4", "fuse.sshfs", ...
    bool user_visible { false };     // shown to people as a volume: removable drives, disks under /media
    bool system_internal { false };  // "/", /proc, /boot, snaps and the like
};

// The mounted file systems, from the system's mount table.
std::vector<MountedVolume> mounted_volumes();

// The user's trash: $XDG_DATA_HOME/Trash, with ~/.local/share when the
// variable is unset or not absolute. Read from the environment each time.
std::string user_trash_folder();

// The folders that a search's scopes stand for. A scope is a folder path
// (a relative one is taken from the working folder) or one of the
// platform's scope names, which map to what this system truthfully has:
//
//   "~", NSMetadataQueryUserHomeScope, kMDQueryScopeHome
//       the home folder
//   NSMetadataQueryLocalComputerScope, kMDQueryScopeComputer,
//   NSMetadataQueryIndexedLocalComputerScope, kMDQueryScopeComputerIndexed
//       the home folder and the mounted local volumes people see as
//       volumes (removable drives and disks under /media and
//       /run/media/USER); never the root file system and the system's own
//       folders, which hold no user files worth a watch per folder
//   NSMetadataQueryNetworkScope, kMDQueryScopeNetwork,
//   NSMetadataQueryIndexedNetworkScope, kMDQueryScopeNetworkIndexed
//       the mounted network file systems (NFS, SMB, SSHFS, ..., and the
//       desktop's own network mounts); none, and one log line, when there
//       are none
//   kMDQueryScopeAllIndexed
//       both of the above
//   NSMetadataQueryUbiquitousDocumentsScope, NSMetadataQueryUbiquitousDataScope,
//   NSMetadataQueryAccessibleUbiquitousExternalDocumentsScope
//       nothing, and one log line: there is no cloud document store here
//
// Folders come once each, in the order the scopes name them; a folder
// inside one already listed is left out, unless it lies in a part of it
// that a search leaves out (below). `volumes` is only asked when a scope
// name needs it.
std::vector<std::string> search_scope_folders(std::vector<Text> const& scopes, std::string const& home,
    std::function<std::vector<MountedVolume>()> const& volumes, std::string const& trash = user_trash_folder());

// Whether a search of `scope` leaves `path` (a path below it) out: hidden
// files and folders (a path component after the scope's own path that
// starts with ".") and the trash, with everything in them. The scope itself
// is never left out: a folder named as a scope is searched even when it is
// hidden or the trash.
bool is_left_out_of_scope(std::string const& scope, std::string const& path, std::string const& trash);

}
