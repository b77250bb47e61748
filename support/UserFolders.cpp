#include "support/UserFolders.h"

#include <glib.h>

namespace zentu {

std::filesystem::path user_data_folder()
{
    char const* data_home = g_getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/')
        return data_home;
    // $HOME first, as GLib takes it, read now rather than remembered.
    char const* home = g_getenv("HOME");
    return std::filesystem::path(home && home[0] ? home : g_get_home_dir()) / ".local" / "share";
}

}
