#include "frontend/JSParse.h"
#include "support/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace zentu;

namespace {

// Sets an environment variable (or unsets it) for a scope.
class ScopedVariable {
public:
    ScopedVariable(char const* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (char const* before = std::getenv(name))
            m_before = before;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_before)
            setenv(m_name, m_before->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    char const* m_name;
    std::optional<std::string> m_before;
};

}

// $XDG_DATA_HOME counts only when it is an absolute path; otherwise the
// folder is under the home, as the base-directory rules say.
TEST(UserFolders, TheDataFolderIsAnAbsoluteDataHomeElseTheHomesShare)
{
    ScopedVariable home("HOME", "/home/someone");
    struct Case {
        std::optional<std::string> data_home;
        char const* folder;
    };
    Case const cases[] = {
        { std::nullopt, "/home/someone/.local/share" },
        { "", "/home/someone/.local/share" },
        { "relative/data", "/home/someone/.local/share" },
        { "./data", "/home/someone/.local/share" },
        { "/srv/data", "/srv/data" },
    };
    for (auto const& c : cases) {
        ScopedVariable data_home("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(user_data_folder(), c.folder) << (c.data_home ? *c.data_home : "(unset)");
    }
}

// The parse cache and main.db are in one folder whatever $XDG_DATA_HOME
// holds: a relative value used to put the parse cache beside the working
// folder while main.db went under the home.
TEST(UserFolders, TheParseCacheIsInTheDataFolderOfTheDatabase)
{
    ScopedVariable home("HOME", "/home/someone");
    for (char const* data_home : { "relative/data", "/srv/data" }) {
        ScopedVariable variable("XDG_DATA_HOME", std::string(data_home));
        EXPECT_EQ(user_library_folder().parent_path(), user_data_folder()) << data_home;
    }
}
