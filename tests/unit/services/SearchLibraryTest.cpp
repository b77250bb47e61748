/*
 * Tests three search services. metadata_attribute_for maps script attribute names to index
 * attribute names. metadata_values builds a dictionary of requested attributes for one indexed
 * file. search_scope_folders turns scope names and paths into folders, reading mounts through a
 * callback it is given. Log lines are captured through set_log_sink to check the single message an
 * unusable scope writes.
 */
#include "TestValues.h"
#include "services/MetadataItem.h"
#include "services/search/ContentTypes.h"
#include "objects/Log.h"
#include "services/search/IndexedItem.h"
#include "services/search/SearchScopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>

using namespace zentu;
using namespace zentu::test;
namespace fs = std::filesystem;

TEST(MetadataItemTest, ScriptNamesMapThroughTheTable)
{
    struct Case {
        char const* name;
        char const* attribute;  // nullptr: not in the table
    };
    // Names are found through a table rather than a rule. "Keywords" gives kMDItemContactKeywords
    // and the shortened "StateOrProvinc" has an entry, yet "ContentCreationDate" has none. Case
    // must match exactly, so "displayname" finds nothing.
    Case const cases[] = {
        { "kMDItemDisplayName", "kMDItemDisplayName" },
        { "FSSize", "kMDItemFSSize" },
        { "Keywords", "kMDItemContactKeywords" },
        { "CreationDate", "kMDItemContentCreationDate" },
        { "kMDItemCreationDate", "kMDItemContentCreationDate" },
        { "StateOrProvinc", "kMDItemStateOrProvince" },
        { "kMDItemkMDItemTitle", "kMDItemTitle" },  // every occurrence goes
        { "ContentCreationDate", nullptr },
        { "displayname", nullptr },
        { "NotAnAttribute", nullptr },
    };
    for (auto const& c : cases) {
        auto attribute = metadata_attribute_for(u16(c.name));
        if (c.attribute)
            EXPECT_EQ(attribute, u16(c.attribute)) << c.name;
        else
            EXPECT_FALSE(attribute) << c.name;
    }
}

TEST(MetadataItemTest, GetValuesGivesPresentAttributesWithPathsPrecomposedAndDatesAsText)
{
    FileStat stat;
    stat.size = 1500;
    // Nanoseconds for 36000 seconds past the constant instant; this shows up below as the 10:00:00
    // modification text.
    stat.modified_ns = (1709251200LL + 36000) * 1000000000LL;
    // "Cafe" + COMBINING ACUTE ACCENT: how some file systems store "Café".
    // On a file system that folds the two spellings into one file, the path
    // comes back precomposed; where only the decomposed spelling names the
    // file (as on Linux), the path must stay as the file system has it.
    std::string folder_pattern = (std::filesystem::temp_directory_path() / "zentu-nfc-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates a new folder, returning null if it cannot.
    ASSERT_TRUE(::mkdtemp(folder_pattern.data()));
    std::filesystem::path folder = folder_pattern;
    std::string decomposed = (folder / "Cafe\xCC\x81.mov").string();
    std::string precomposed = (folder / "Caf\xC3\xA9.mov").string();
    std::ofstream(decomposed) << "x";
    // Builds an indexed item for the path and reads back only kMDItemPath from the dictionary
    // metadata_values returns.
    auto path_of = [&](std::string const& path) {
        auto item = std::make_shared<IndexedItem const>(path, stat, content_type_for_name("x.mov"), nullptr);
        Value values = metadata_values(item, HostList::make({ s("kMDItemPath") }));
        auto* dictionary = &values.as_object();
        return dictionary->get_dictionary_value(s("kMDItemPath"), false, false).as_string();
    };
    // With only the decomposed name on disk, the path comes back exactly as given.
    EXPECT_EQ(path_of(decomposed), u16(decomposed.c_str()));
    std::filesystem::create_hard_link(decomposed, precomposed);  // one file, both spellings
    // Once the precomposed spelling also names the file, the same decomposed input comes back
    // precomposed.
    EXPECT_EQ(path_of(decomposed), u16(precomposed.c_str()));
    std::filesystem::remove_all(folder);

    // The display name keeps the decomposed spelling it was given; size and modification time come
    // from stat.
    auto item = std::make_shared<IndexedItem const>("/films/Cafe\xCC\x81.mov", stat,
        content_type_for_name("x.mov"), nullptr);
    Value names = HostList::make({ s("kMDItemPath"), s("DisplayName"), s("FSSize"), s("ContentModificationDate"),
        s("DurationSeconds"), s("Bogus") });
    Value values = metadata_values(item, names);
    auto* dictionary = values.is_heap(HeapObject::Type::ScriptObject) ? &values.as_object() : nullptr;
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->length(), 4u);  // no duration, and no such name as Bogus
    auto entry = [&](char const* key) { return dictionary->get_dictionary_value(s(key), false, false); };
    EXPECT_EQ(entry("kMDItemDisplayName").as_string(), u16("Cafe\xCC\x81.mov"));
    EXPECT_EQ(entry("kMDItemFSSize").as_number(), 1500);
    // Dates come back as text with seconds and a zero offset: 36000 seconds past the constant's
    // midnight reads 10:00:00.
    EXPECT_EQ(entry("kMDItemContentModificationDate").as_string(), u"2024-03-01 10:00:00 +0000");

    // Without an item the result is the string "NULL" rather than a dictionary.
    EXPECT_EQ(metadata_values(nullptr, names).as_string(), u"NULL");
}

TEST(SearchScopesTest, ScopeNamesMapToTheFoldersThisSystemHas)
{
    // Local scopes give the home folder first, then volumes like the USB and Disk entries that lie
    // outside home. Network scopes give the nfs4 and cifs mounts whatever their third field holds.
    // The root, /proc, /srv/data and the mount inside home never appear.
    std::vector<MountedVolume> const volumes = {
        { "/", "ext4", false, true },
        { "/proc", "proc", false, true },
        { "/media/u/USB", "vfat", true, false },
        { "/home/u/Phone", "fuse.jmtpfs", true, false },  // inside the home folder already
        { "/srv/data", "ext4", false, false },            // local, but no volume people see
        { "/mnt/nas", "nfs4", false, false },
        { "/media/u/Share", "cifs", true, false },
        { "/run/media/u/Disk", "ext4", true, false },
    };
    // Only the root and the USB volume, so network scopes find nothing and log why.
    std::vector<MountedVolume> const no_network = { volumes[0], volumes[2] };
    std::string const home = "/home/u";
    std::vector<std::string> const local = { home, "/media/u/USB", "/run/media/u/Disk" };
    std::vector<std::string> const network = { "/mnt/nas", "/media/u/Share" };
    std::vector<std::string> all_indexed = local;
    all_indexed.insert(all_indexed.end(), network.begin(), network.end());
    // Relative scope entries are resolved against the current directory.
    std::string const here = fs::current_path().string();

    struct Case {
        std::vector<char const*> scopes;
        std::vector<MountedVolume> const& mounted;
        std::vector<std::string> folders;
        char const* logged;  // the one line expected, or nullptr for none
    };
    // A folder reached twice appears once, in order of first appearance: three local scope names
    // plus "~" still give one home. The empty entry drops out. A scope name in the wrong case is
    // kept as a relative path.
    Case const cases[] = {
        { { "~" }, volumes, { home }, nullptr },
        { { "NSMetadataQueryUserHomeScope", "kMDQueryScopeHome" }, volumes, { home }, nullptr },
        { { "NSMetadataQueryLocalComputerScope" }, volumes, local, nullptr },
        { { "kMDQueryScopeComputer" }, volumes, local, nullptr },
        { { "NSMetadataQueryIndexedLocalComputerScope", "kMDQueryScopeComputerIndexed", "~" }, volumes, local, nullptr },
        { { "NSMetadataQueryNetworkScope" }, volumes, network, nullptr },
        { { "kMDQueryScopeNetwork", "NSMetadataQueryIndexedNetworkScope", "kMDQueryScopeNetworkIndexed" }, volumes,
            network, nullptr },
        { { "kMDQueryScopeAllIndexed" }, volumes, all_indexed, nullptr },
        { { "kMDQueryScopeAllIndexed" }, no_network, { home, "/media/u/USB" }, nullptr },
        { { "NSMetadataQueryNetworkScope" }, no_network, {},
            "search scope NSMetadataQueryNetworkScope: no network file system is mounted; it finds nothing" },
        { { "NSMetadataQueryUbiquitousDocumentsScope" }, volumes, {},
            "search scope NSMetadataQueryUbiquitousDocumentsScope: there is no cloud document store on this system; it finds nothing" },
        { { "NSMetadataQueryUbiquitousDataScope", "~" }, volumes, { home }, "search scope NSMetadataQueryUbiquitousDataScope: "
            "there is no cloud document store on this system; it finds nothing" },
        { { "NSMetadataQueryAccessibleUbiquitousExternalDocumentsScope" }, volumes, {},
            "search scope NSMetadataQueryAccessibleUbiquitousExternalDocumentsScope: there is no cloud document store on this system; it finds nothing" },
        // Paths stay paths, cleaned and made absolute; names are matched exactly.
        { { "/films//new/", "clips", "", "kmdqueryscopehome" }, volumes,
            { "/films/new", here + "/clips", here + "/kmdqueryscopehome" }, nullptr },
        { { "/home/u/Movies", "~" }, volumes, { "/home/u/Movies", home }, nullptr },
    };
    for (auto const& c : cases) {
        std::vector<std::string> logged;
        // The sink is set for each case and cleared right after the call, before any check can end
        // the iteration.
        set_log_sink([&](std::string const& line) { logged.push_back(line); });
        std::vector<Text> scopes;
        for (char const* scope : c.scopes)
            scopes.push_back(u16(scope));
        // Mounts come from the case through this callback, so results do not depend on the
        // machine.
        auto folders = search_scope_folders(scopes, home, [&] { return c.mounted; });
        set_log_sink({});
        SCOPED_TRACE(c.scopes.front());
        EXPECT_EQ(folders, c.folders);
        EXPECT_EQ(logged, c.logged ? std::vector<std::string> { c.logged } : std::vector<std::string> {});
    }
}

TEST(SearchScopesTest, TheLocalComputerHereIsTheHomeFolderAndVolumesNeverTheRoot)
{
    // Uses the real mounts. The root is mounted, as checked below, yet must not appear among the
    // folders, which start with the given home.
    auto folders = search_scope_folders({ u"NSMetadataQueryLocalComputerScope" }, "/home/someone", mounted_volumes);
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), "/home/someone");
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "/"), 0);
    bool has_root = false;
    for (auto const& volume : mounted_volumes())
        has_root = has_root || volume.path == "/";
    EXPECT_TRUE(has_root);
}
