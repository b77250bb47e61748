#pragma once

#include <filesystem>

namespace zentu {

// The per-user data folder, where main.db, the parse cache and the desktop's
// shared lists (the trash, recently used files) live: $XDG_DATA_HOME when it
// names an absolute path, else ~/.local/share. A relative value is ignored,
// as the base-directory rules say; taken as it stands, it would put one
// file beside the working folder and another under the home.
//
// Read on every call, unlike GLib's g_get_user_data_dir, which keeps the
// first answer: a process (a test, a restarted run) may move its home.
std::filesystem::path user_data_folder();

}
