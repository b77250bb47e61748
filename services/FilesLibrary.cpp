#include "services/FilesLibrary.h"

#include "interpreter/Interpretation.h"
#include "interpreter/RunTie.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "objects/OrderedMap.h"
#include "services/FilePanels.h"
#include "services/MediaModule.h"
#include "services/SearchLibrary.h"
#include "services/search/PathText.h"
#include "support/Base64.h"
#include "support/GObjectRef.h"
#include "support/MainThread.h"
#include "support/UserFolders.h"

#include <gio/gio.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

// "get_file_part" and "set_file_part" work in chunks of 128 KiB: chunk n
// starts at byte n << 17.
constexpr off_t k_chunk_size = 131072;

Value text_value(Text text) { return Value::string(std::move(text)); }

// The argument when it is a string.
std::optional<Text> string_argument(Arguments const& arguments, size_t index)
{
    Value value = resolved_argument(arguments, index);
    if (!value.is_string())
        return std::nullopt;
    return value.as_string();
}

// The path as the file system takes it, escaped bytes back as they were
// (path_text). A NUL would end the path early and name another file, so a
// path holding one names nothing.
std::optional<std::string> disk_path(TextView path)
{
    if (path.find(u'\0') != TextView::npos)
        return std::nullopt;
    return path_bytes(path);
}

// A name or path from the file system as script text, in the reversible
// form that disk_path reads back.
Value disk_text(char const* name) { return Value::string(path_text(name)); }

bool is_folder(std::string const& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool write_atomically(std::string const& path, std::string const& bytes)
{
    return g_file_set_contents(path.c_str(), bytes.data(), gssize(bytes.size()), nullptr);
}

// Paths as text. Repeated and trailing separators count as one; a lone "/"
// is the root.

TextView without_trailing_separators(TextView path)
{
    while (path.size() > 1 && path.back() == u'/')
        path.remove_suffix(1);
    return path;
}

TextView last_component(TextView path)
{
    path = without_trailing_separators(path);
    size_t slash = path.rfind(u'/');
    if (slash == TextView::npos || path.size() == 1)
        return path;
    return path.substr(slash + 1);
}

Text parent_path(TextView path)
{
    path = without_trailing_separators(path);
    size_t slash = path.rfind(u'/');
    if (slash == TextView::npos)
        return {};
    if (path.size() == 1)
        return Text(path);
    TextView parent = without_trailing_separators(path.substr(0, slash));
    return parent.empty() ? Text(u"/") : Text(parent);
}

// A hidden file's leading dot starts no extension.
Text extension(TextView path)
{
    TextView name = last_component(path);
    size_t dot = name.rfind(u'.');
    if (dot == TextView::npos || dot == 0)
        return {};
    return Text(name.substr(dot + 1));
}

Text appended_path(TextView base, TextView component)
{
    while (!component.empty() && component.front() == u'/')
        component.remove_prefix(1);
    if (base.empty())
        return Text(component);
    Text path(without_trailing_separators(base));
    if (component.empty())
        return path;
    if (path.back() != u'/')
        path.push_back(u'/');
    path += component;
    return path;
}

std::vector<Value> components(TextView path)
{
    std::vector<Value> parts;
    if (!path.empty() && path.front() == u'/')
        parts.push_back(text_value(u"/"));
    size_t from = 0;
    while (from < path.size()) {
        size_t slash = std::min(path.find(u'/', from), path.size());
        if (slash > from)
            parts.push_back(text_value(Text(path.substr(from, slash - from))));
        from = slash + 1;
    }
    return parts;
}

// The byte offset of a chunk; nothing for a negative index or one whose
// offset no file can reach.
std::optional<off_t> chunk_offset(Value const& index_value)
{
    double index = std::trunc(number_form(index_value));
    if (std::isnan(index))
        index = 0;
    if (index < 0 || index > double(std::numeric_limits<off_t>::max() / k_chunk_size))
        return std::nullopt;
    return off_t(index) * k_chunk_size;
}

Value read_text(Arguments const& arguments, std::optional<std::filesystem::path> const& resources)
{
    auto name = string_argument(arguments, 0);
    if (!name)
        return Value::integer(0);
    Value type = resolved_argument(arguments, 1);
    Text file_name = *name;
    Text type_text = type.is_undefined() ? Text(u"txt") : make_into_string(type);
    if (!type_text.empty())
        file_name += u'.' + type_text;
    // Resources are looked up by name, never by path: whatever would leave
    // the resources folder names no resource.
    if (!resources || file_name.find_first_of(Text(u"/\0", 2)) != Text::npos || file_name == u"." || file_name == u"..")
        return Value::integer(0);
    std::string path = (*resources / utf16_to_utf8(file_name)).string();
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
        return Value::integer(0);
    Text text;
    bool is_utf8 = utf8_to_utf16(std::string_view(contents, length), text);
    g_free(contents);
    return is_utf8 ? text_value(std::move(text)) : Value();
}

Value list_files(Arguments const& arguments)
{
    auto path = string_argument(arguments, 0);
    if (!path)
        return ScriptObject::make().value();
    std::vector<Value> names;
    auto disk = disk_path(*path);
    if (DIR* folder = disk ? ::opendir(disk->c_str()) : nullptr) {
        while (dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(disk_text(entry->d_name));
        }
        ::closedir(folder);
    }
    return make_into_objects(HostList::make(std::move(names)));
}

// "exists", "is_dir" and "is_readable": a non-string path is 0.
template<typename Test>
Value file_test(Arguments const& arguments, Test test)
{
    auto path = string_argument(arguments, 0);
    if (!path)
        return Value::integer(0);
    auto disk = disk_path(*path);
    return test(disk ? disk->c_str() : nullptr);
}

Value exists(Arguments const& arguments)
{
    return file_test(arguments, [](char const* path) {
        struct stat info;
        return Value::integer(path && ::stat(path, &info) == 0 ? 1 : 0);
    });
}

Value is_dir(Arguments const& arguments)
{
    return file_test(arguments, [](char const* path) { return Value::boolean(path && is_folder(path)); });
}

Value is_readable(Arguments const& arguments)
{
    return file_test(arguments, [](char const* path) { return Value::integer(path && ::access(path, R_OK) == 0 ? 1 : 0); });
}

// The records grouped by the parent folder of the path each holds under
// the key, folders in the order first met. Records without a string under
// the key belong to no folder and are left out.
Value partition_by_parent_folder(Arguments const& arguments)
{
    Value records = to_json_structure(resolved_argument(arguments, 0));
    Value key = to_json_structure(resolved_argument(arguments, 1));
    Ref<HostMap> groups = HostMap::make();
    if (records.is_list()) {
        for (auto const& record : records.as_list().items()) {
            if (!record.is_map())
                continue;
            Value const* path = record.as_map().entries().find(key);
            if (!path || !path->is_string())
                continue;
            Value folder = text_value(parent_path(path->as_string()));
            Value* group = groups->entries().find(folder);
            if (!group) {
                groups->entries().set(folder, HostList::make({}));
                group = groups->entries().find(folder);
            }
            group->as_list().items().push_back(record);
        }
    }
    return make_into_objects(groups.value());
}

Value append_path(Arguments const& arguments)
{
    auto base = string_argument(arguments, 0);
    auto component = string_argument(arguments, 1);
    if (!base || !component)
        return Value::integer(0);
    return text_value(appended_path(*base, *component));
}

Value remove_path_component(Arguments const& arguments)
{
    auto path = string_argument(arguments, 0);
    if (!path)
        return Value::integer(0);
    Ref<HostMap> parts = HostMap::make();
    parts->entries().set(text_value(u"path"), text_value(parent_path(*path)));
    parts->entries().set(text_value(u"last_component"), text_value(Text(last_component(*path))));
    return make_into_objects(parts.value());
}

// The file: URI of an absolute path, bytes outside plain ASCII
// percent-escaped (a name's escaped bytes as the bytes they stand for);
// "" for a relative path or one holding a NUL. A playlist names a file
// whose name is not UTF-8 this way.
Value url_from_path(Arguments const& arguments)
{
    std::optional<Text> path = string_argument(arguments, 0);
    std::optional<std::string> disk = path ? disk_path(*path) : std::nullopt;
    if (!disk || disk->empty() || disk->front() != '/')
        return text_value({});
    gchar* uri = g_filename_to_uri(disk->c_str(), nullptr, nullptr);
    Value result = uri ? Value::string_from_utf8(uri) : text_value({});
    g_free(uri);
    return result;
}

// The path of a local file: URI, its percent-escapes decoded, in the form
// the other functions take (bytes that are not UTF-8 escaped as
// path_text does); "" for any other text: another scheme, a file on another
// host, or escapes that would name no path (an escaped "/" or NUL). A
// playlist may name its entries by such URIs.
Value path_from_url(Arguments const& arguments)
{
    std::optional<Text> url = string_argument(arguments, 0);
    if (!url)
        return text_value({});
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(utf16_to_utf8(*url).c_str(), &host, nullptr);
    bool const local = path && (!host || g_ascii_strcasecmp(host, "localhost") == 0);
    Value result = local ? disk_text(path) : text_value({});
    g_free(host);
    g_free(path);
    return result;
}

// The user's own folders, as the desktop names them: the home folder, the
// user folders of user-dirs.dirs and the base folders for data, cache and
// configuration. A user folder the user has not got gives "": one not
// named, one set to the home folder itself (the way user-dirs.dirs turns a
// folder off), or one that is not a folder on disk. The file is read once
// per process: rereading it would free the texts the open panels may be
// reading on the main thread at the same moment.
Value get_user_folders(Arguments const&)
{
    auto without_trailing_slash = [](std::string path) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    };
    std::string const home = without_trailing_slash(g_get_home_dir());
    Ref<HostMap> folders = HostMap::make();
    auto set = [&](char16_t const* key, std::string const& path) { folders->entries().set(text_value(key), disk_text(path.c_str())); };
    set(u"home", home);
    struct Special {
        char16_t const* key;
        GUserDirectory directory;
    };
    static constexpr Special k_specials[] = {
        { u"videos", G_USER_DIRECTORY_VIDEOS },
        { u"music", G_USER_DIRECTORY_MUSIC },
        { u"pictures", G_USER_DIRECTORY_PICTURES },
        { u"documents", G_USER_DIRECTORY_DOCUMENTS },
        { u"download", G_USER_DIRECTORY_DOWNLOAD },
        { u"desktop", G_USER_DIRECTORY_DESKTOP },
    };
    for (auto const& special : k_specials) {
        char const* path = g_get_user_special_dir(special.directory);
        std::string folder = without_trailing_slash(path ? path : "");
        if (folder == home || !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
            folder.clear();
        set(special.key, folder);
    }
    set(u"data", user_data_folder().c_str());
    set(u"cache", g_get_user_cache_dir());
    set(u"config", g_get_user_config_dir());
    return make_into_objects(folders.value());
}

Value path_components(Arguments const& arguments)
{
    auto path = string_argument(arguments, 0);
    if (!path)
        return Value::integer(0);
    return make_into_objects(HostList::make(components(*path)));
}

Value write(Arguments const& arguments)
{
    // Text and path are taken as they are: anything but two strings writes
    // nothing.
    Value const& text = argument(arguments, 0);
    Value const& path = argument(arguments, 1);
    if (!text.is_string() || !path.is_string())
        return Value::boolean(false);
    auto disk = disk_path(path.as_string());
    return Value::boolean(disk && write_atomically(*disk, utf16_to_utf8(text.as_string())));
}

Value get_file_part(Arguments const& arguments)
{
    auto path = string_argument(arguments, 0);
    auto disk = path ? disk_path(*path) : std::nullopt;
    if (!disk)
        return Value();
    // Non-blocking, so that a named pipe cannot hold the caller; it then
    // fails to read like any file that cannot be read.
    int file = ::open(disk->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return Value();
    std::string bytes;
    bool failed = false;
    struct stat info;
    if (::fstat(file, &info) != 0 || S_ISDIR(info.st_mode)) {
        failed = true;
    } else if (auto offset = chunk_offset(argument(arguments, 1))) {
        bytes.resize(size_t(k_chunk_size));
        size_t read = 0;
        while (read < bytes.size()) {
            ssize_t n = ::pread(file, bytes.data() + read, bytes.size() - read, *offset + off_t(read));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed = true;
            if (n <= 0)
                break;
            read += size_t(n);
        }
        bytes.resize(read);
    }
    ::close(file);
    // A chunk cut short by a read error would pass for the end of the file.
    if (failed)
        return Value();
    return Value::string_from_utf8(base64_encode(bytes));
}

// "read_file": a whole file as text. Subtitles and similar sidecar files are
// small; anything past the cap is no such file, and reading it whole would
// only hold the program up.
constexpr off_t k_read_file_cap = 8 * 1024 * 1024;

// The file's text when it is valid UTF-8, a leading byte order mark dropped
// (it is no part of the text); 0 for a file that is missing, unreadable, not
// a regular file, larger than the cap, or not UTF-8. With the second
// argument 'escaped', a text that is not all UTF-8 is read too: its other
// bytes come as the escapes that file names use (path_text), so that a
// reader can tell which lines are faulty and keep the rest.
Value read_file(Arguments const& arguments)
{
    Value mode = resolved_argument(arguments, 1);
    bool const escaped = mode.is_string() && mode.as_string() == u"escaped";
    auto path = string_argument(arguments, 0);
    auto disk = path ? disk_path(*path) : std::nullopt;
    if (!disk)
        return Value::integer(0);
    // Non-blocking for the same reason as get_file_part: a named pipe must
    // not hold the caller (and is no regular file anyway).
    int file = ::open(disk->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return Value::integer(0);
    std::string bytes;
    bool failed = true;
    struct stat info;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= k_read_file_cap) {
        // Read to the end, whatever fstat said: a file that grew past the
        // cap since is refused all the same.
        failed = false;
        char buffer[65536];
        while (!failed) {
            ssize_t n = ::read(file, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            bytes.append(buffer, size_t(n));
            failed = bytes.size() > size_t(k_read_file_cap);
        }
    }
    ::close(file);
    if (failed)
        return Value::integer(0);
    std::string_view contents(bytes);
    if (contents.substr(0, 3) == "\xEF\xBB\xBF")
        contents.remove_prefix(3);
    Text text;
    if (utf8_to_utf16(contents, text))
        return text_value(std::move(text));
    return escaped ? text_value(path_text(contents)) : Value::integer(0);
}

// The counterpart of "get_file_part": the third argument's bytes (standard
// Base64) are written at the chunk's offset, into the file as it is (made
// when missing, never truncated). Data that is not Base64 writes nothing.
Value set_file_part(Arguments const& arguments)
{
    auto path = string_argument(arguments, 0);
    auto disk = path ? disk_path(*path) : std::nullopt;
    auto offset = chunk_offset(argument(arguments, 1));
    auto data = string_argument(arguments, 2);
    auto bytes = data ? base64_decode(utf16_to_utf8(*data)) : std::nullopt;
    if (!disk || !offset || !bytes)
        return Value();
    int file = ::open(disk->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (file < 0)
        return Value();
    size_t written = 0;
    while (written < bytes->size()) {
        ssize_t n = ::pwrite(file, bytes->data() + written, bytes->size() - written, *offset + off_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    ::close(file);
    return Value();
}

// One request to show an item, carried through the asynchronous steps on
// the main thread. The run is held open until it has ended either way.
struct ShowRequest {
    ShowRequest(std::string path, Executor::WorkHold hold)
        : path(std::move(path))
        , file(GObjectRef<GFile>::adopt(g_file_new_for_path(this->path.c_str())))
        , hold(std::move(hold))
    {
    }
    ShowRequest(ShowRequest const&) = delete;
    ShowRequest& operator=(ShowRequest const&) = delete;

    std::string path;
    GObjectRef<GFile> file;
    Executor::WorkHold hold;
};

// Opens the folder that holds the item with the desktop's default handler
// for folders, as a second best to showing the item selected. The folder
// goes to the handler as a URI argument, never through a command line, so
// no name can change what is run.
void open_parent_folder(std::unique_ptr<ShowRequest> request)
{
    // The root has no parent: it is its own folder.
    GFile* folder = g_file_get_parent(request->file.get());
    gchar* uri = g_file_get_uri(folder ? folder : request->file.get());
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
            log_line("open_folder : %@ not shown, no file manager answered : %@",
                { Value::string_from_utf8(request->path), Value::string_from_utf8(error->message) });
            g_error_free(error);
        }
    }, request.release());
    g_free(uri);
    if (folder)
        g_object_unref(folder);
}

// Asks the desktop's file manager to show the item selected, on the main
// thread and without waiting for the answer. Without a session bus, or
// with no file manager on it that answers, the item's folder is opened
// instead.
void show_in_file_manager(std::unique_ptr<ShowRequest> request)
{
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (!bus) {
            open_parent_folder(std::move(request));
            return;
        }
        gchar* uri = g_file_get_uri(request->file.get());
        char const* uris[] = { uri, nullptr };
        g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
                if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
                    g_variant_unref(reply);
                else
                    open_parent_folder(std::move(request));
            }, request.release());
        g_free(uri);
        g_object_unref(bus);
    }, request.release());
}

Value open_folder(Interpretation& interpretation, Arguments const& arguments)
{
    auto path = string_argument(arguments, 0);
    auto disk = path ? disk_path(*path) : std::nullopt;
    if (disk) {
        auto request = std::make_shared<std::unique_ptr<ShowRequest>>(
            std::make_unique<ShowRequest>(*disk, Executor::WorkHold(interpretation.executor())));
        invoke_on_main_thread([request] { show_in_file_manager(std::move(*request)); });
    }
    return Value::integer(0);
}

// "thumbnail"(path, function, optional size): the function gets the path of
// the file's thumbnail in the desktop's cache, or "" when it has none, once
// it has been found or made off the calling thread. The size is "normal"
// (128 pixels, the default) or "large" (256). A path that is not a string,
// or a function that is not one, starts nothing. The thumbnails are made by
// the media module, loaded here the first time; without it the call fails.
Value thumbnail(Interpretation& interpretation, Arguments const& arguments)
{
    auto path = string_argument(arguments, 0);
    Value function = resolved_argument(arguments, 1);
    Value size = resolved_argument(arguments, 2);
    if (!function.is_function())
        return Value();
    auto const& media = MediaModule::need();
    // A path that names no file is answered like a file with no thumbnail,
    // and as late: the function is never entered before the call returns.
    auto disk = path ? disk_path(*path) : std::nullopt;
    if (!disk)
        disk.emplace();
    if (!disk->empty() && !disk->starts_with('/')) {
        gchar* absolute = g_canonicalize_filename(disk->c_str(), nullptr);
        *disk = absolute;
        g_free(absolute);
    }
    bool large = (size.is_string() && size.as_string() == u"large") || (size.is_number() && number_form(size) > 128);
    auto hold = std::make_shared<Executor::WorkHold>(interpretation.executor());
    media.request_thumbnail(*disk, large ? ThumbnailSize::Large : ThumbnailSize::Normal,
        [in = &interpretation, function, hold](std::string const& png) {
            in->call_from_host(function, { Value::string(path_text(png)) });
            hold->release();
        });
    return Value();
}

// The panels: shown on the main thread, their outcome handed to the
// script's functions from there. Until a function has been started, the
// run is held open for it; a panel answered after the run was left behind
// reaches nothing of it.


Value save(Interpretation& interpretation, std::shared_ptr<FilePanels> const& panels, Value const& parameter_values)
{
    log_line("picker : %@", { parameter_values });
    Arguments arguments = call_arguments(parameter_values);
    for (auto& argument_value : arguments)
        argument_value = parse_input_variable(std::move(argument_value));
    FilePanels::SaveOptions options;
    options.allow_other_file_types = truth(argument(arguments, 0));
    if (Value name = argument(arguments, 1); name.is_string())
        options.suggested_name = utf16_to_utf8(name.as_string());
    auto tie = RunTie::tie(interpretation);
    invoke_on_main_thread([panels, options, arguments, tie] {
        panels->show_save_panel(options, [arguments, tie](std::optional<std::string> path) {
            Value content = argument(arguments, 2);
            // The user chose where the text goes: it is written even when
            // the program that asked has been left behind meanwhile. A
            // failed write is not reported: the after-save function is
            // called all the same.
            if (path && content.is_string())
                write_atomically(*path, utf16_to_utf8(content.as_string()));
            tie->answer([&](Interpretation& run) {
                if (path) {
                    Value chosen = disk_text(path->c_str());
                    if (content.is_string()) {
                        if (arguments.size() >= 4)
                            run.call_from_host(arguments[3], { chosen });
                    } else if (content.is_function()) {
                        run.call_from_host(content, { chosen });
                    }
                } else if (arguments.size() >= 5) {
                    run.call_from_host(arguments[4], {});
                }
            });
        });
    });
    return null_text();
}

Value picker(Interpretation& interpretation, std::shared_ptr<FilePanels> const& panels, Value const& parameter_values)
{
    log_line("picker : %@", { parameter_values });
    Arguments arguments = call_arguments(parameter_values);
    Value start = resolve(argument(arguments, 0));
    FilePanels::OpenOptions options;
    options.can_choose_folders = truth(resolve(argument(arguments, 1)));
    options.allows_multiple_selection = truth(resolve(argument(arguments, 2)));
    Value function = resolve(argument(arguments, 3));
    if (start.is_string()) {
        if (auto folder = disk_path(parent_path(start.as_string())); folder && is_folder(*folder))
            options.start_folder = *folder;
    }
    auto tie = RunTie::tie(interpretation);
    invoke_on_main_thread([panels, options, function, tie] {
        panels->show_open_panel(options, [function, tie](std::vector<std::string> paths) {
            tie->answer([&](Interpretation& run) {
                // NOTE: a cancelled panel calls nothing: there is no path to give.
                if (!paths.empty())
                    run.call_from_host(function, { disk_text(paths.front().c_str()) });
            });
        });
    });
    return Value();
}

}

Ref<ScriptObject> make_files_library(Interpretation& interpretation, std::shared_ptr<FilePanels> panels,
    std::optional<std::filesystem::path> resources_folder)
{
    auto library = ScriptObject::make();
    // The search object comes first, ahead of the functions.
    auto search = PHPSearch::make(interpretation);
    interpretation.record_made(search.get());
    library->set_member(Value::string(u"search"), search.value());
    Interpretation* in = &interpretation;
    auto panel_body = [in, panels](Value (*function)(Interpretation&, std::shared_ptr<FilePanels> const&, Value const&)) -> NativeBody {
        return [in, panels, function](Value const& parameter_values, ScriptFunction&) { return function(*in, panels, parameter_values); };
    };
    register_native_functions(*library, {
        { u"read_text", [resources_folder](Value const& parameter_values, ScriptFunction&) {
             return read_text(call_arguments(parameter_values), resources_folder);
         } },
        { u"list_files", arguments_body(list_files) },
        { u"get_extension", arguments_body([](Arguments const& a) {
              auto path = string_argument(a, 0);
              return path ? text_value(extension(*path)) : Value();
          }) },
        { u"exists", arguments_body(exists) },
        { u"is_dir", arguments_body(is_dir) },
        { u"partition_by_parent_folder", arguments_body(partition_by_parent_folder) },
        { u"is_readable", arguments_body(is_readable) },
        { u"append_path", arguments_body(append_path) },
        { u"remove_path_component", arguments_body(remove_path_component) },
        { u"path_components", arguments_body(path_components) },
        { u"save", panel_body(save) },
        { u"write", arguments_body(write) },
        { u"picker", panel_body(picker) },
        { u"get_file_part", arguments_body(get_file_part) },
        { u"set_file_part", arguments_body(set_file_part) },
        { u"open_folder", [in](Value const& parameter_values, ScriptFunction&) {
             return open_folder(*in, call_arguments(parameter_values));
         } },
        { u"thumbnail", [in](Value const& parameter_values, ScriptFunction&) {
             return thumbnail(*in, call_arguments(parameter_values));
         } },
        { u"get_user_folders", arguments_body(get_user_folders) },
        { u"path_from_url", arguments_body(path_from_url) },
        { u"url_from_path", arguments_body(url_from_path) },
        { u"read_file", arguments_body(read_file) },
    });
    return library;
}

}
