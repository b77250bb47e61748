/*
 * Answers GET requests from one folder. The path is split into segments, rejected if it could
 * climb out, and joined onto the folder's canonical path. That path is resolved through symbolic
 * links, and only a regular file still inside the folder is read. It is sent with a type chosen by
 * its extension.
 */
#include "services/ServedFolder.h"

#include <glib.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace zentu {

namespace {

ServedFolder::Response text_response(unsigned status, std::string text)
{
    return { status, "text/plain; charset=utf-8", std::move(text) + "\n" };
}

// The path's segments; none when the path cannot name a file in the
// folder at all.
std::optional<std::vector<std::string>> segments_of(std::string_view path)
{
    // The two-character view makes the search include the NUL byte as well as the backslash.
    if (path.empty() || path.front() != '/' || path.find_first_of(std::string_view("\0\\", 2)) != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> segments;
    size_t start = 1;
    // The inclusive bound takes the text after the last slash too. Empty and "." segments are
    // dropped, so "/a/./b//c/" gives a, b, c, and "/" gives none, which later means the folder
    // itself.
    while (start <= path.size()) {
        size_t slash = std::min(path.find('/', start), path.size());
        std::string_view segment = path.substr(start, slash - start);
        start = slash + 1;
        if (segment == "..")
            return std::nullopt;
        if (!segment.empty() && segment != ".")
            segments.emplace_back(segment);
    }
    return segments;
}

// Whether `path` is `folder` or lies inside it; both canonical.
bool lies_within(std::filesystem::path const& path, std::filesystem::path const& folder)
{
    // Compares whole components, not characters: with folder /srv/www, the path /srv/www/x lies
    // within but /srv/www2/x does not; the folder itself counts as within.
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}

ServedFolder::ServedFolder(std::optional<std::filesystem::path> folder)
    : m_folder(std::move(folder))
{
}

std::string ServedFolder::content_type(std::string_view extension)
{
    struct Type {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Type k_types[] = {
        { "html", "text/html; charset=utf-8" },
        { "htm", "text/html; charset=utf-8" },
        { "css", "text/css; charset=utf-8" },
        { "js", "text/javascript; charset=utf-8" },
        { "json", "application/json" },
        { "svg", "image/svg+xml" },
        { "png", "image/png" },
        { "ico", "image/vnd.microsoft.icon" },
        { "txt", "text/plain; charset=utf-8" },
    };
    for (auto const& type : k_types) {
        if (type.extension == extension)
            return std::string(type.type);
    }
    return "application/octet-stream";
}

ServedFolder::Response ServedFolder::get(std::string_view encoded_path) const
{
    auto segments = segments_of(encoded_path);
    if (!segments)
        return text_response(400, "bad path");
    if (!m_folder)
        return text_response(404, "not found");
    std::error_code error;
    // Resolved on every request; a folder that no longer resolves answers 404.
    auto folder = std::filesystem::canonical(*m_folder, error);
    if (error)
        return text_response(404, "not found");
    std::filesystem::path wanted = folder;
    for (auto const& segment : *segments)
        wanted /= segment;
    // Symbolic links are followed, and what they lead to must still lie
    // in the folder.
    auto file = std::filesystem::canonical(wanted, error);
    // A folder is served as its index.html, itself resolved through links, and the containment
    // check below runs on that final path.
    if (!error && std::filesystem::is_directory(file, error))
        file = std::filesystem::canonical(file / "index.html", error);
    if (error || !lies_within(file, folder) || !std::filesystem::is_regular_file(file, error))
        return text_response(404, "not found");
    gchar* contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &size, nullptr))
        return text_response(404, "not found");
    std::string body(contents, size);
    g_free(contents);
    // Lowercased because content_type matches exactly: "page.HTML" gives "html", and a name
    // without an extension gives "" and so application/octet-stream.
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    for (char& c : extension)
        c = char(g_ascii_tolower(c));
    return { 200, content_type(extension), std::move(body) };
}

}
