/*
 * Exercises the files library that make_files_library builds over an Interpretation, calling each
 * registered function by name and comparing the result with how a log line renders it. SetUp gives
 * each test a fresh temporary folder. TearDown unsets the library, drops the interpretation and
 * removes the folder, so nothing carries over from one test to the next. Most tests call the
 * functions in-process with literal Values. The open_folder and get_user_folders tests instead
 * start the built binary in a shell with a prepared environment and read what the program wrote to
 * standard error. Path text is UTF-16, and file name bytes that are not UTF-8 travel as escapes in
 * the U+EF00 range, which the tests check lead back to the same file.
 */
#include "TestValues.h"
#include "frontend/JSParse.h"
#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "services/HeadlessFilePanels.h"
#include "services/FilesLibrary.h"
#include "support/Base64.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentu;
using namespace zentu::test;

namespace {

// Reads the whole file as raw bytes. A missing file opens as a failed stream and gives an empty
// string, which the open_folder wait loop relies on while the recorder has not yet written
// anything.
std::string read_bytes(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void write_bytes(std::filesystem::path const& path, std::string const& bytes)
{
    // Creates or truncates the file and writes the bytes unchanged, with no newline translation.
    // The temporary stream is flushed and closed at the end of the statement, so the bytes are on
    // disk before the next line runs.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The library of a run that never starts, working in a fresh temporary
// folder; its resources folder is `resources` under it.
class FilesLibraryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer.
        // On failure it returns null, and the assertion stops the test before any folder is used.
        std::string pattern = (std::filesystem::temp_directory_path() / "zentu-files-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        folder = pattern;
        // The interpretation needs parse results, so a one-line module is parsed first. Its
        // contents do not matter to these tests, since the run is never started.
        ASSERT_TRUE(parser.parse(join_module_texts({ { "test.php", u16("$a = 1;") } })));
        interpretation = std::make_unique<Interpretation>(*parser.parse_results(), executor);
        // The resources folder is only named here, not created; the tests that need it create it
        // themselves.
        library = make_files_library(*interpretation, std::make_shared<HeadlessFilePanels>(), folder / "resources");
    }
    void TearDown() override
    {
        // Unsets the library while the interpretation it was built over still exists, then
        // destroys the interpretation, then removes the folder with everything in it.
        library->unset();
        interpretation.reset();
        std::filesystem::remove_all(folder);
    }

    // Looks the function up by name in the library and calls it natively with the given arguments.
    Value call(char const* name, std::vector<Value> arguments)
    {
        return call_library_function(*library, name, std::move(arguments));
    }
    // The result as a log line shows it.
    std::string text_of(char const* name, std::vector<Value> arguments) { return log_text(call(name, std::move(arguments))); }
    // A string Value for a name under this test's folder, used both for files the test made and
    // for paths expected to be missing.
    Value path(std::string const& name) { return s((folder / name).c_str()); }

    std::filesystem::path folder;
    JSParse parser;
    // Declared before interpretation, so it is destroyed after it.
    Executor executor;
    std::unique_ptr<Interpretation> interpretation;
    Ref<ScriptObject> library;
};

// One row of a table-driven check: the function to call, its arguments, and the expected result.
struct Case {
    char const* name;
    std::vector<Value> arguments;
    char const* expected;  // as logged
};

}

TEST_F(FilesLibraryTest, RegistersTheTableInOrder)
{
    std::vector<std::string> names;
    // for_each visits keys in the dictionary's own order, and the expected list is the
    // registration order, so reordering the table fails this test.
    library->dictionary().for_each([&](Value const& key, Value const&) { names.push_back(log_text(key)); });
    // The search object first, then the functions.
    std::vector<std::string> const expected { "search", "read_text", "list_files", "get_extension", "exists", "is_dir",
        "partition_by_parent_folder", "is_readable", "append_path", "remove_path_component", "path_components", "save",
        "write", "picker", "get_file_part", "set_file_part", "open_folder", "thumbnail", "get_user_folders",
        "path_from_url", "url_from_path", "read_file" };
    EXPECT_EQ(names, expected);
}

TEST_F(FilesLibraryTest, PathFunctionsWorkOnTheTextAlone)
{
    // None of these rows touch the disk. A trailing slash is dropped before splitting or taking an
    // extension, and empty components are skipped. An absolute second argument to append_path is
    // joined on rather than replacing the first. Only a dot in the last component counts, and not
    // a leading one. path_from_url accepts only file URLs with an empty or localhost host and no
    // encoded slash. url_from_path refuses relative paths and percent-encodes spaces, '#' and
    // non-ASCII bytes.
    Case const cases[] = {
        { "append_path", { s("/a/b"), s("c") }, "/a/b/c" },
        { "append_path", { s("/a/b/"), s("c") }, "/a/b/c" },
        { "append_path", { s("/a"), s("/c") }, "/a/c" },
        { "append_path", { s("/"), s("c") }, "/c" },
        { "append_path", { s(""), s("c") }, "c" },
        { "append_path", { s("/a/b"), s("") }, "/a/b" },
        { "remove_path_component", { s("/a/b/c.txt") }, R"({"path":"\/a\/b","last_component":"c.txt"})" },
        { "remove_path_component", { s("notes.txt") }, R"({"path":"","last_component":"notes.txt"})" },
        { "remove_path_component", { s("/a/b/") }, R"({"path":"\/a","last_component":"b"})" },
        { "remove_path_component", { s("/a") }, R"({"path":"\/","last_component":"a"})" },
        { "remove_path_component", { s("/") }, R"({"path":"\/","last_component":"\/"})" },
        { "path_components", { s("/a/b") }, R"(["\/","a","b"])" },
        { "path_components", { s("a//b/") }, R"(["a","b"])" },
        { "path_components", { s("/") }, R"(["\/"])" },
        { "path_components", { s("") }, "[]" },
        { "get_extension", { s("photos.tar.gz") }, "gz" },
        { "get_extension", { s("/music/albums") }, "" },
        { "get_extension", { s("/a.d/notes") }, "" },
        { "get_extension", { s("/home/.profile") }, "" },
        { "get_extension", { s("/a/notes.txt/") }, "txt" },
        { "get_extension", { s("/") }, "" },
        { "path_from_url", { s("file:///home/a%20b/Film.mkv") }, "/home/a b/Film.mkv" },
        { "path_from_url", { s("file://localhost/v/caf%C3%A9.mkv") }, "/v/caf\xC3\xA9.mkv" },
        { "path_from_url", { s("file:///v/caf%E9.mkv") }, "/v/caf\xEE\xBF\xA9.mkv" },  // the byte 0xE9 as U+EFE9
        { "path_from_url", { s("file://server/share/a.mkv") }, "" },
        { "path_from_url", { s("file:///a%2Fb.mkv") }, "" },
        { "path_from_url", { s("http://example.org/a.mkv") }, "" },
        { "path_from_url", { s("/plain/path.mkv") }, "" },
        { "url_from_path", { s("/home/a b/caf\xC3\xA9 #1.mkv") }, "file:///home/a%20b/caf%C3%A9%20%231.mkv" },
        { "url_from_path", { s("/v/caf\xEE\xBF\xA9.mkv") }, "file:///v/caf%E9.mkv" },
        { "url_from_path", { s("films/a.mkv") }, "" },
    };
    // The message names the function and its first argument, so a failing row can be found in the
    // table.
    for (auto const& c : cases)
        EXPECT_EQ(text_of(c.name, c.arguments), c.expected) << c.name << "(" << log_text(c.arguments[0]) << ")";
}

TEST_F(FilesLibraryTest, NonStringPathsGiveEachFunctionsOwnAnswer)
{
    // A list holding a valid path string still counts as a path that is not a string.
    auto array = make_into_objects(*parse_json_text(R"(["/tmp"])"));
    // Each bad value is tried against every function. The answers differ between functions: 0, an
    // empty object, null, or an empty string. They do not differ between a number, undefined and a
    // list.
    for (Value const& bad : { n(1), Value::undefined(), array }) {
        Case const cases[] = {
            { "read_text", { bad }, "0" },
            { "list_files", { bad }, "{}" },
            { "get_extension", { bad }, "(null)" },
            { "exists", { bad }, "0" },
            { "is_dir", { bad }, "0" },
            { "is_readable", { bad }, "0" },
            { "append_path", { bad, s("c") }, "0" },
            { "append_path", { s("/a"), bad }, "0" },
            { "remove_path_component", { bad }, "0" },
            { "path_components", { bad }, "0" },
            { "get_file_part", { bad, n(0) }, "(null)" },
            { "read_file", { bad }, "0" },
            { "open_folder", { bad }, "0" },
            { "write", { s("text"), bad }, "0" },
            { "write", { bad, path("written.txt") }, "0" },
            { "path_from_url", { bad }, "" },
            { "url_from_path", { bad }, "" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(text_of(c.name, c.arguments), c.expected) << c.name << " of " << log_text(bad);
    }
    // Neither bad write created the file, including the row where the path was valid and only the
    // text was bad.
    EXPECT_FALSE(std::filesystem::exists(folder / "written.txt"));
}

TEST_F(FilesLibraryTest, TestsTellFilesFoldersAndMissingPaths)
{
    write_bytes(folder / "file.txt", "x");
    // is_dir answers with a boolean Value, which reads as the number 0 or 1.
    auto is_dir_file = call("is_dir", { path("file.txt") });
    EXPECT_TRUE(is_dir_file.is_boolean());
    EXPECT_EQ(is_dir_file.as_number(), 0);
    EXPECT_EQ(call("is_dir", { s(folder.c_str()) }).as_number(), 1);
    EXPECT_EQ(call("is_dir", { path("missing") }).as_number(), 0);
    EXPECT_EQ(text_of("exists", { path("file.txt") }), "1");
    EXPECT_EQ(text_of("exists", { s(folder.c_str()) }), "1");
    EXPECT_EQ(text_of("exists", { path("missing") }), "0");
    EXPECT_EQ(text_of("is_readable", { path("file.txt") }), "1");
    EXPECT_EQ(text_of("is_readable", { path("missing") }), "0");
    // Root can read a file whatever its permission bits, so the unreadable check runs only for
    // other users.
    if (::geteuid() != 0) {
        std::filesystem::permissions(folder / "file.txt", std::filesystem::perms::none);
        EXPECT_EQ(text_of("is_readable", { path("file.txt") }), "0");
    }
    // A NUL would end the path early, at a file that does exist.
    Text cut = u16((folder / "file.txt").string());
    // Giving Text an explicit length of 5 keeps the embedded NUL, which a plain literal would stop
    // at. The path is therefore file.txt followed by a NUL and .bak, and exists must answer 0.
    cut += Text(u"\0.bak", 5);
    EXPECT_EQ(text_of("exists", { Value::string(cut) }), "0");
}

TEST_F(FilesLibraryTest, ListFilesNamesEveryEntryHiddenOnesIncluded)
{
    write_bytes(folder / "a.txt", "");
    write_bytes(folder / ".hidden", "");
    std::filesystem::create_directory(folder / "sub");
    write_bytes(folder / "sub" / "inner.txt", "");
    // interpreter_to_json turns the returned interpreter object into a plain Value whose list can
    // be walked.
    Value listed = interpreter_to_json(call("list_files", { s(folder.c_str()) }));
    ASSERT_TRUE(listed.is_list());
    std::vector<std::string> names;
    for (auto const& name : listed.as_list().items())
        names.push_back(log_text(name));
    // Sorted before comparing, because directory order is not fixed. The list holds bare names and
    // does not descend into sub.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { ".hidden", "a.txt", "sub" }));
    // A missing path and a plain file both list as an empty list, which logs as [], unlike the {}
    // given for a path that is not a string.
    EXPECT_EQ(text_of("list_files", { path("missing") }), "[]");
    EXPECT_EQ(text_of("list_files", { path("a.txt") }), "[]");
}

TEST_F(FilesLibraryTest, NamesThatAreNotUtf8ComeBackInAFormThatNamesTheFileAgain)
{
    // 0xFF and 0xFE never start UTF-8, and each 0xE9 here is followed by a character that cannot
    // continue it, so all four are stray bytes.
    std::string const name = "bad\xFF\xFEname \xE9t\xE9.txt";
    write_bytes(folder / name, "contents");
    std::filesystem::create_directory(folder / "sub\xE9");
    Value listed = interpreter_to_json(call("list_files", { s(folder.c_str()) }));
    ASSERT_TRUE(listed.is_list());
    std::optional<Value> file;
    std::optional<Value> sub;
    for (auto const& entry : listed.as_list().items()) {
        ASSERT_TRUE(entry.is_string());
        if (entry.as_string().starts_with(u"bad"))
            file = entry;
        else if (entry.as_string().starts_with(u"sub"))
            sub = entry;
    }
    ASSERT_TRUE(file && sub);
    // Not replacement characters: each stray byte has its own escape.
    EXPECT_EQ(file->as_string(), u"bad\uEFFF\uEFFEname \uEFE9t\uEFE9.txt");
    // Joining an escaped name onto the folder gives a path that each of the following functions
    // maps back to the original bytes.
    Value full = call("append_path", { s(folder.c_str()), *file });
    EXPECT_EQ(text_of("exists", { full }), "1");
    EXPECT_EQ(text_of("is_readable", { full }), "1");
    // Part 0 of the eight-byte file is the whole file in Base64, which shows the real file was
    // opened.
    EXPECT_EQ(text_of("get_file_part", { full, n(0) }), base64_encode("contents"));
    EXPECT_EQ(text_of("get_extension", { full }), "txt");
    Value folder_path = call("append_path", { s(folder.c_str()), *sub });
    EXPECT_EQ(text_of("is_dir", { folder_path }), "1");
    // Written through a name that came back, read through the same.
    Value inner = call("append_path", { folder_path, *file });
    EXPECT_EQ(text_of("write", { s("new"), inner }), "1");
    // On disk both the folder name and the file name hold the original non-UTF-8 bytes, not the
    // escape characters.
    EXPECT_EQ(read_bytes(folder / ("sub\xE9") / name), "new");
    // The escapes survive UTF-8, as a database or a page hands names back.
    Text again;
    // The escapes are ordinary private-use code points, so a round trip through UTF-8 leaves them
    // unchanged.
    ASSERT_TRUE(utf8_to_utf16(utf16_to_utf8(full.as_string()), again));
    EXPECT_EQ(text_of("exists", { Value::string(again) }), "1");
}

TEST_F(FilesLibraryTest, FilePartsReadAndWriteChunksOf128KiB)
{
    // Byte i is i*7 mod 251. The values repeat every 251 bytes, a period that does not divide
    // 131072, so a part read from an offset that is not a multiple of 251 away would differ.
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    write_bytes(folder / "big.bin", bytes);
    std::string first = log_text(call("get_file_part", { path("big.bin"), n(0) }));
    std::string second = log_text(call("get_file_part", { path("big.bin"), n(1) }));
    // The 200000 bytes make one full part of 131072 bytes and a second part of the remaining 68928
    // bytes, each returned as Base64.
    EXPECT_EQ(first, base64_encode(bytes.substr(0, 131072)));
    EXPECT_EQ(second, base64_encode(bytes.substr(131072)));
    // An index past the end, or a negative one, gives an empty string. A missing file or a folder
    // gives null, so the end of a file can be told apart from a file that cannot be read.
    EXPECT_EQ(text_of("get_file_part", { path("big.bin"), n(2) }), "");
    EXPECT_EQ(text_of("get_file_part", { path("big.bin"), n(-1) }), "");
    EXPECT_EQ(text_of("get_file_part", { path("missing.bin"), n(0) }), "(null)");
    EXPECT_EQ(text_of("get_file_part", { s(folder.c_str()), n(0) }), "(null)");

    // Written in reverse order, the parts make the same file.
    EXPECT_TRUE(call("set_file_part", { path("copy.bin"), n(1), s(second.c_str()) }).is_missing());
    call("set_file_part", { path("copy.bin"), n(0), s(first.c_str()) });
    EXPECT_EQ(read_bytes(folder / "copy.bin"), bytes);

    // A part is written into the file as it is: nothing after it is lost.
    call("set_file_part", { path("big.bin"), n(0), s(base64_encode("ABC").c_str()) });
    std::string patched = read_bytes(folder / "big.bin");
    EXPECT_EQ(patched.size(), bytes.size());
    EXPECT_EQ(patched.substr(0, 3), "ABC");
    EXPECT_EQ(patched.substr(3), bytes.substr(3));

    // Data that is not Base64, or no data, writes nothing.
    for (Value const& data : { s("not base64!"), s("QUJD\n"), n(5), Value::undefined() }) {
        call("set_file_part", { path("new.bin"), n(0), data });
        EXPECT_FALSE(std::filesystem::exists(folder / "new.bin")) << log_text(data);
    }
    // A negative part index is refused even with valid Base64 data.
    call("set_file_part", { path("new.bin"), n(-1), s("QUJD") });
    EXPECT_FALSE(std::filesystem::exists(folder / "new.bin"));
}

TEST_F(FilesLibraryTest, ReadFileGivesUtf8TextOrZero)
{
    write_bytes(folder / "plain.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\ncaf\xc3\xa9\r\n");
    write_bytes(folder / "bom.vtt", "\xef\xbb\xbfWEBVTT\n");
    write_bytes(folder / "latin1.srt", "caf\xe9");
    // A UTF-16 little-endian byte order mark followed by a digit and a NUL. The explicit length
    // keeps the NUL, which would otherwise end the literal.
    write_bytes(folder / "utf16.srt", std::string("\xff\xfe" "1\0", 4));
    write_bytes(folder / "empty.srt", "");
    // One file exactly at the 8 MiB cap and one a single byte past it.
    write_bytes(folder / "at-cap.txt", std::string(8 * 1024 * 1024, 'a'));
    write_bytes(folder / "past-cap.txt", std::string(8 * 1024 * 1024 + 1, 'a'));
    std::filesystem::create_directory(folder / "folder.srt");
    // A FIFO is made to check that read_file answers 0 for it, as it does for the folder.
    ASSERT_EQ(::mkfifo((folder / "pipe.srt").c_str(), 0600), 0);
    write_bytes(folder / "locked.srt", "secret");
    std::filesystem::permissions(folder / "locked.srt", std::filesystem::perms::none);
    // Root ignores permission bits, so for root the locked file is readable and its expected
    // result changes.
    bool root = ::geteuid() == 0;

    // By default only valid UTF-8 is returned, with a UTF-8 byte order mark removed. Latin-1,
    // UTF-16, an oversized file, a missing path, a folder, a FIFO and an unreadable file each give
    // 0, while an empty file gives an empty string. A mode other than 'escaped' also gives 0.
    Case const cases[] = {
        { "read_file", { path("plain.srt") }, "1\r\n00:00:01,000 --> 00:00:02,000\r\ncaf\xc3\xa9\r\n" },
        { "read_file", { path("bom.vtt") }, "WEBVTT\n" },
        { "read_file", { path("empty.srt") }, "" },
        { "read_file", { path("latin1.srt") }, "0" },
        { "read_file", { path("utf16.srt") }, "0" },
        { "read_file", { path("past-cap.txt") }, "0" },
        { "read_file", { path("missing.srt") }, "0" },
        { "read_file", { path("folder.srt") }, "0" },
        { "read_file", { path("pipe.srt") }, "0" },
        { "read_file", { path("locked.srt") }, root ? "secret" : "0" },
        // 'escaped' reads the rest too: a byte that is not UTF-8 comes as
        // the escape a file name would use (0xE9 as U+EFE9).
        { "read_file", { path("latin1.srt"), s("escaped") }, "caf\xEE\xBF\xA9" },
        { "read_file", { path("bom.vtt"), s("escaped") }, "WEBVTT\n" },
        { "read_file", { path("missing.srt"), s("escaped") }, "0" },
        { "read_file", { path("latin1.srt"), s("other") }, "0" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(text_of(c.name, c.arguments), c.expected) << log_text(c.arguments[0]);
    // Up to the cap a file is read whole.
    Value whole = call("read_file", { path("at-cap.txt") });
    ASSERT_TRUE(whole.is_string());
    // size() counts UTF-16 units, and each ASCII letter is one unit, so 8 MiB of bytes gives 8 MiB
    // of units.
    EXPECT_EQ(whole.as_string().size(), 8u * 1024 * 1024);
}

TEST_F(FilesLibraryTest, WriteReplacesTheWholeFileAsUtf8)
{
    write_bytes(folder / "notes.txt", "a much longer text than the new one");
    // The UTF-8 text of an accented e and a euro sign replaces a longer file, so no bytes of the
    // old text remain after it.
    Value written = call("write", { s("caf\xc3\xa9 \xe2\x82\xac"), path("notes.txt") });
    EXPECT_TRUE(written.is_boolean());
    EXPECT_EQ(written.as_number(), 1);
    EXPECT_EQ(read_bytes(folder / "notes.txt"), "caf\xc3\xa9 \xe2\x82\xac");
    // Replaced through a file beside it, which does not stay behind.
    size_t entries = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1u);

    // A path inside a missing folder, or one that names a folder, gives 0, and the folder is still
    // there afterwards.
    EXPECT_EQ(text_of("write", { s("x"), path("missing/notes.txt") }), "0");
    EXPECT_EQ(text_of("write", { s("x"), s(folder.c_str()) }), "0");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(FilesLibraryTest, PartitionByParentFolderGroupsRecordsInOrder)
{
    // The third record has no path field and the fifth is a plain string; neither appears in the
    // result.
    auto records = make_into_objects(*parse_json_text(
        R"([{"path": "/x/a", "n": 1}, {"path": "/y/b", "n": 2}, {"n": 3}, {"path": "/x/c", "n": 4}, "loose"])"));
    // Keys are parent folders in first-seen order, and each list keeps records in input order, so
    // /x holds n 1 then n 4 although the /y record came between them.
    EXPECT_EQ(text_of("partition_by_parent_folder", { records, s("path") }),
        R"({"\/x":[{"path":"\/x\/a","n":1},{"path":"\/x\/c","n":4}],"\/y":[{"path":"\/y\/b","n":2}]})");
    // A field that no record has, or a first argument that is not a list, gives an empty object.
    EXPECT_EQ(text_of("partition_by_parent_folder", { records, s("other") }), "{}");
    EXPECT_EQ(text_of("partition_by_parent_folder", { s("text"), s("path") }), "{}");
}

TEST_F(FilesLibraryTest, ReadTextReadsResourcesByNameAndTypeOnly)
{
    std::filesystem::create_directory(folder / "resources");
    write_bytes(folder / "resources" / "about.txt", "caf\xc3\xa9");
    write_bytes(folder / "resources" / "page.html", "<p>");
    write_bytes(folder / "resources" / "broken.txt", "\xff\xfe");
    write_bytes(folder / "secret.txt", "outside");
    // A name alone reads name.txt. A type is appended after a dot, and an empty type reads the
    // name as given. Invalid UTF-8 gives null, unlike a missing file's 0. Any name or type that
    // leads out of the resources folder, through .. or an absolute path, gives 0 even though the
    // file exists.
    Case const cases[] = {
        { "read_text", { s("about") }, "caf\xc3\xa9" },
        { "read_text", { s("about"), s("txt") }, "caf\xc3\xa9" },
        { "read_text", { s("page"), s("html") }, "<p>" },
        { "read_text", { s("page.html"), s("") }, "<p>" },
        { "read_text", { s("missing") }, "0" },
        { "read_text", { s("broken") }, "(null)" },
        { "read_text", { s("../secret") }, "0" },
        { "read_text", { s("secret"), s("txt/../../secret.txt") }, "0" },
        { "read_text", { s(".."), s("") }, "0" },
        { "read_text", { s((folder / "secret").c_str()) }, "0" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(text_of(c.name, c.arguments), c.expected) << log_text(c.arguments[0]);

    // Built with no resources folder at all, read_text gives 0 even for a name the fixture's
    // library can read. This library is called directly rather than through the fixture, and it is
    // unset here.
    auto without = make_files_library(*interpretation, std::make_shared<HeadlessFilePanels>(), std::nullopt);
    Value function = without->get_dictionary_value(s("read_text"));
    EXPECT_EQ(log_text(call_native(function.as_function(), { s("about") })), "0");
    without->unset();
}

// A run without a session bus has no file manager to show the item, so it
// opens the folder that holds the item with the default handler for
// folders. Here that handler is a recorder that writes down the argument it
// was started with; without one, the run says that nothing was shown. The
// folder's name would run a command if it ever reached a shell.
TEST_F(FilesLibraryTest, OpenFolderWithoutAFileManagerOpensTheItemsFolder)
{
    // The name holds a semicolon, an ampersand and a command substitution. If any of them reached
    // a shell, a file named shell-ran would appear in the test folder, which the last check looks
    // for.
    auto parent = folder / "a b; touch shell-ran & $(touch shell-ran)";
    std::filesystem::create_directories(parent);
    write_bytes(parent / "item.txt", "item");
    auto recorded = folder / "opened";
    // The recorder appends each argument it receives, one per line, to the opened file.
    write_bytes(folder / "record", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + recorded.string() + "'\n");
    // The recorder must be executable for it to be started as a handler.
    std::filesystem::permissions(folder / "record", std::filesystem::perms::owner_all);
    // The program logs what open_folder returned, which is expected to show as output: 0 in the
    // run's standard error.
    write_bytes(folder / "program.php", "$object->log($files->open_folder('" + (parent / "item.txt").string() + "'));\n");

    // Each pass has its own data and config folders, so the handler made in the first pass is not
    // seen in the second.
    for (bool const with_handler : { true, false }) {
        SCOPED_TRACE(with_handler ? "with a handler" : "without one");
        auto data = folder / (with_handler ? "data" : "data-bare");
        auto config = folder / (with_handler ? "config" : "config-bare");
        std::filesystem::create_directories(data / "applications");
        std::filesystem::create_directories(config);
        if (with_handler) {
            // A desktop entry whose Exec passes the folder to the recorder, made the default for
            // inode/directory through mimeapps.list.
            write_bytes(data / "applications" / "record.desktop",
                "[Desktop Entry]\nType=Application\nName=Record\nExec=" + (folder / "record").string() + " %u\nMimeType=inode/directory;\n");
            write_bytes(config / "mimeapps.list", "[Default Applications]\ninode/directory=record.desktop\n");
        }
        auto err = folder / "err";
        // The display variables are removed and the session bus points at a socket that does not
        // exist, so no file manager can be reached. The XDG data and config folders are confined
        // to this test's folders, so the recorder is the only handler that can be found. Standard
        // error goes to err.
        std::string command = "cd '" + folder.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"
            + " XDG_DATA_HOME='" + data.string() + "' XDG_DATA_DIRS='" + (folder / "none").string() + "'"
            + " XDG_CONFIG_HOME='" + config.string() + "' XDG_CONFIG_DIRS='" + (folder / "none").string() + "' "
            + ZENTU_BINARY + " run --timeout 20 program.php 2>'" + err.string() + "'";
        // A nonzero exit status from the run fails the test and prints what it logged.
        ASSERT_EQ(std::system(command.c_str()), 0) << read_bytes(err);
        std::string logged = read_bytes(err);
        EXPECT_NE(logged.find("output: 0\n"), std::string::npos) << logged;

        size_t lines_about_it = 0;
        // Counts every line that starts with open_folder : and expects none when the handler
        // opened the folder, and exactly one, the not shown line, when there is no handler.
        for (size_t at = logged.find("open_folder : "); at != std::string::npos; at = logged.find("open_folder : ", at + 1))
            ++lines_about_it;
        EXPECT_EQ(lines_about_it, with_handler ? 0u : 1u) << logged;
        if (!with_handler) {
            EXPECT_NE(logged.find("open_folder : " + (parent / "item.txt").string() + " not shown"), std::string::npos) << logged;
        }
        if (with_handler) {
            // The handler runs on its own, and may still be starting after
            // the run has ended.
            for (int wait = 0; wait < 500 && read_bytes(recorded).empty(); ++wait)
                ::usleep(10000);
            // One argument, the folder: GIO hands a local folder's URI to
            // the handler as a path.
            std::string opened = read_bytes(recorded);
            // The trailing newline is cut off first. If the recorded argument is a file URI it
            // becomes a path; otherwise it is compared as recorded.
            if (gchar* path = g_filename_from_uri(opened.substr(0, opened.size() - 1).c_str(), nullptr, nullptr)) {
                opened = std::string(path) + "\n";
                g_free(path);
            }
            // A single line holding the parent folder of item.txt, so the handler got exactly one
            // argument, and that argument was the folder.
            EXPECT_EQ(opened, parent.string() + "\n");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "shell-ran"));
}

// The user's folders come from the environment the program starts in: the
// home folder, the user folders its user-dirs.dirs names (a folder set to
// the home folder itself is turned off; one that is not on disk is not
// had), and the base folders for data, cache and configuration.
TEST_F(FilesLibraryTest, UserFoldersComeFromTheHomeFolderAndItsUserDirsFile)
{
    // Unsets the XDG base variables first, so only what the environment text sets is seen. Then
    // runs the program with its own data folder and returns its standard error.
    auto run = [&](std::string const& environment) {
        write_bytes(folder / "program.php", "$object->log($files->get_user_folders());\n");
        auto err = folder / "err";
        std::string command = "cd '" + folder.string() + "' && env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_HOME " + environment
            + " " + ZENTU_BINARY + " run --timeout 20 --data-dir '" + (folder / "data").string() + "' program.php 2>'" + err.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << read_bytes(err);
        return read_bytes(err);
    };
    // As a log line writes the folders: JSON, with "/" as "\/".
    auto logged = [](std::vector<std::pair<std::string, std::string>> const& folders) {
        std::string line = "output: {";
        for (auto const& [key, path] : folders) {
            // The prefix output: { is nine characters long, so a longer line already holds a key
            // and needs a comma before the next one.
            if (line.size() > 9)
                line += ',';
            line += '"';
            line += key;
            line += "\":\"";
            // Each slash gets a backslash before it, the JSON escape the log uses.
            for (char c : path) {
                if (c == '/')
                    line += '\\';
                line += c;
            }
            line += '"';
        }
        // The run's log ends with the intermediateResult line, expected to be (null) for this
        // program.
        return line + "}\nintermediateResult : (null)\n";
    };

    // The space in the home folder's name checks that paths with spaces come through whole.
    auto home = folder / "home of ann";
    auto pictures = folder / "elsewhere" / "Bilder";
    auto config = folder / "config";
    // Gone is never made, so the download entry names a folder that is not on disk.
    for (auto const& made : { home / "Films", home / "Music", pictures, config, home / "Desktop" })
        std::filesystem::create_directories(made);
    // $HOME is replaced by the home folder, and the trailing slash on Music is dropped. Pictures
    // is an absolute path outside the home folder and is kept as written.
    write_bytes(config / "user-dirs.dirs",
        "# written by the desktop\n"
        "XDG_VIDEOS_DIR=\"$HOME/Films\"\n"
        "XDG_MUSIC_DIR=\"$HOME/Music/\"\n"
        "XDG_PICTURES_DIR=\"" + pictures.string() + "\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    // Keys come in a fixed order: home, the user folders, then data, cache and config.
    // XDG_CACHE_HOME is not set, so cache falls back to .cache under home.
    EXPECT_EQ(run("HOME='" + home.string() + "' XDG_CONFIG_HOME='" + config.string() + "' XDG_DATA_HOME='" + (folder / "share").string() + "'"),
        logged({ { "home", home.string() }, { "videos", (home / "Films").string() }, { "music", (home / "Music").string() },
            { "pictures", pictures.string() }, { "documents", "" }, { "download", "" }, { "desktop", (home / "Desktop").string() },
            { "data", (folder / "share").string() }, { "cache", (home / ".cache").string() }, { "config", config.string() } }));

    // Without user-dirs.dirs only the desktop folder has a place of its
    // own; the rest are not had, however the folders are named.
    auto bare = folder / "bare";
    // Videos exists under the bare home yet comes back empty, while Desktop is found.
    for (auto const& made : { bare / "Videos", bare / "Desktop" })
        std::filesystem::create_directories(made);
    // With no XDG variables set, data, cache and config fall back to .local/share, .cache and
    // .config under home.
    EXPECT_EQ(run("HOME='" + bare.string() + "'"),
        logged({ { "home", bare.string() }, { "videos", "" }, { "music", "" }, { "pictures", "" }, { "documents", "" },
            { "download", "" }, { "desktop", (bare / "Desktop").string() }, { "data", (bare / ".local/share").string() },
            { "cache", (bare / ".cache").string() }, { "config", (bare / ".config").string() } }));
}
