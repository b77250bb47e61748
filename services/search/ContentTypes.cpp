/*
 * Maps a MIME type to a content-type identifier and its conformance tree, which the search
 * predicates test, plus GIO's human-readable description as its kind. The two tables drive the
 * mapping: k_media_types picks the identifier, and k_conformance is walked upward to list every
 * identifier it conforms to. Each distinct media type is built once and kept in a process-wide map
 * behind a mutex, so returned references stay valid for the life of the process. A file name is
 * first turned into a MIME type by GIO's guess and then goes the same way.
 */
#include "services/search/ContentTypes.h"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <mutex>

namespace zentu {

namespace {

// MIME types and the identifiers that the predicates test. A type that is
// not listed takes its family's identifier below.
struct MediaTypeRow {
    char const* media_type;
    char const* identifier;
};
// Rows match by exact, case-sensitive equality, and the first match wins. A type carrying
// parameters or other casing matches no row and falls back to its family.
constexpr MediaTypeRow k_media_types[] = {
    { "video/mp4", "public.mpeg-4" },
    { "video/x-m4v", "com.apple.m4v-video" },
    { "video/quicktime", "com.apple.quicktime-movie" },
    { "video/x-matroska", "org.matroska.mkv" },
    { "video/webm", "org.webmproject.webm" },
    { "video/x-msvideo", "public.avi" },
    { "video/mpeg", "public.mpeg" },
    { "video/mp2t", "public.mpeg-2-transport-stream" },
    { "video/ogg", "org.xiph.ogv" },
    { "video/x-ogm+ogg", "org.xiph.ogv" },
    { "video/x-flv", "com.adobe.flash.video" },
    { "video/3gpp", "public.3gpp" },
    { "audio/mpeg", "public.mp3" },
    { "audio/mp4", "public.mpeg-4-audio" },
    { "audio/x-m4a", "public.mpeg-4-audio" },
    { "audio/aac", "public.aac-audio" },
    { "audio/flac", "org.xiph.flac" },
    { "audio/x-flac+ogg", "org.xiph.flac" },
    { "audio/x-vorbis+ogg", "org.xiph.ogg-vorbis" },
    { "audio/x-opus+ogg", "org.xiph.opus" },
    { "audio/ogg", "org.xiph.ogg-audio" },
    { "audio/x-wav", "com.microsoft.waveform-audio" },
    { "audio/vnd.wave", "com.microsoft.waveform-audio" },
    { "audio/x-aiff", "public.aiff-audio" },
    { "audio/x-matroska", "org.matroska.mka" },
    { "image/jpeg", "public.jpeg" },
    { "image/png", "public.png" },
    { "image/gif", "com.compuserve.gif" },
    { "image/tiff", "public.tiff" },
    { "image/bmp", "com.microsoft.bmp" },
    { "image/webp", "org.webmproject.webp" },
    { "image/heif", "public.heif" },
    { "image/svg+xml", "public.svg-image" },
    { "text/plain", "public.plain-text" },
    { "text/html", "public.html" },
    { "text/xml", "public.xml" },
    { "application/xml", "public.xml" },
    { "text/csv", "public.comma-separated-values-text" },
    { "application/json", "public.json" },
    { "application/x-php", "public.php-script" },
    { "application/javascript", "com.netscape.javascript-source" },
    { "application/pdf", "com.adobe.pdf" },
    { "application/zip", "public.zip-archive" },
    { "application/gzip", "org.gnu.gnu-zip-archive" },
    { "application/x-tar", "public.tar-archive" },
    { "application/x-sqlite3", "public.database" },
    { "application/vnd.sqlite3", "public.database" },
    { "inode/directory", "public.folder" },
    { "inode/symlink", "public.symlink" },
};

// Each identifier and the identifiers it directly conforms to. The tree of
// a type is the walk up these rows, each identifier once, parents in order.
struct ConformanceRow {
    char const* identifier;
    char const* parents;  // space-separated
};
// Worked tree for "public.jpeg": the walk gives jpeg, image, data, item, content, and moving item
// to the end yields jpeg, image, data, content, item. An identifier with no row, such as
// "public.item", ends its branch.
constexpr ConformanceRow k_conformance[] = {
    { "public.mpeg-4", "public.movie" },
    { "com.apple.m4v-video", "public.movie" },
    { "com.apple.quicktime-movie", "public.movie" },
    { "org.matroska.mkv", "public.movie" },
    { "org.webmproject.webm", "public.movie" },
    { "public.avi", "public.movie" },
    { "public.mpeg", "public.movie" },
    { "public.mpeg-2-transport-stream", "public.movie" },
    { "org.xiph.ogv", "public.movie" },
    { "com.adobe.flash.video", "public.movie" },
    { "public.3gpp", "public.movie" },
    { "public.movie", "public.audiovisual-content" },
    { "public.mp3", "public.audio" },
    { "public.mpeg-4-audio", "public.audio" },
    { "public.aac-audio", "public.audio" },
    { "org.xiph.flac", "public.audio" },
    { "org.xiph.ogg-vorbis", "public.audio" },
    { "org.xiph.opus", "public.audio" },
    { "org.xiph.ogg-audio", "public.audio" },
    { "com.microsoft.waveform-audio", "public.audio" },
    { "public.aiff-audio", "public.audio" },
    { "org.matroska.mka", "public.audio" },
    { "public.audio", "public.audiovisual-content" },
    { "public.audiovisual-content", "public.data public.content" },
    { "public.jpeg", "public.image" },
    { "public.png", "public.image" },
    { "com.compuserve.gif", "public.image" },
    { "public.tiff", "public.image" },
    { "com.microsoft.bmp", "public.image" },
    { "org.webmproject.webp", "public.image" },
    { "public.heif", "public.image" },
    { "public.svg-image", "public.image" },
    { "public.image", "public.data public.content" },
    { "public.html", "public.text" },
    { "public.xml", "public.text" },
    { "public.comma-separated-values-text", "public.text" },
    { "public.json", "public.text" },
    { "public.php-script", "public.script" },
    { "com.netscape.javascript-source", "public.script" },
    { "public.script", "public.source-code" },
    { "public.source-code", "public.plain-text" },
    { "public.plain-text", "public.text" },
    { "public.text", "public.data public.content" },
    { "com.adobe.pdf", "public.data public.composite-content" },
    { "public.composite-content", "public.content" },
    { "public.zip-archive", "public.archive" },
    { "org.gnu.gnu-zip-archive", "public.archive" },
    { "public.tar-archive", "public.archive" },
    { "public.archive", "public.data" },
    { "public.database", "public.data" },
    { "public.folder", "public.directory" },
    { "public.directory", "public.item" },
    { "public.symlink", "public.item" },
    { "public.data", "public.item" },
    { "public.content", "" },
};

// Falls back on the text before the first '/': "video/x-unknown" gives public.movie, and
// "application/x-foo" gives public.data. A text without '/' is taken whole as its family.
char const* identifier_for(std::string const& media_type)
{
    for (auto const& row : k_media_types) {
        if (media_type == row.media_type)
            return row.identifier;
    }
    auto family = media_type.substr(0, media_type.find('/'));
    if (family == "video")
        return "public.movie";
    if (family == "audio")
        return "public.audio";
    if (family == "image")
        return "public.image";
    if (family == "text")
        return "public.text";
    return "public.data";
}

// Depth-first and pre-order: an identifier is appended before its parents, and a parent already
// present is skipped. This keeps each identifier once when branches share ancestors and stops the
// recursion on any cycle.
void add_with_parents(std::string const& identifier, std::vector<std::string>& tree)
{
    for (auto const& seen : tree) {
        if (seen == identifier)
            return;
    }
    tree.push_back(identifier);
    // Every row is scanned rather than stopping at the first match, so several rows for one
    // identifier would all add their parents.
    for (auto const& row : k_conformance) {
        if (identifier != row.identifier)
            continue;
        std::string_view parents = row.parents;
        while (!parents.empty()) {
            auto end = parents.find(' ');
            add_with_parents(std::string(parents.substr(0, end)), tree);
            // When no space remains, `end` is npos, so the substr above took the whole rest and
            // the walk stops here.
            parents = end == std::string_view::npos ? std::string_view {} : parents.substr(end + 1);
        }
    }
}

// Widens each byte to one UTF-16 unit, which is right only for ASCII; the identifiers in the
// tables are ASCII.
Text ascii_text(std::string const& ascii) { return Text(ascii.begin(), ascii.end()); }

std::unique_ptr<ContentType> make_content_type(std::string const& media_type)
{
    auto type = std::make_unique<ContentType>();
    type->media_type = media_type;
    std::string identifier = identifier_for(media_type);
    type->identifier = AttributeValue::text(ascii_text(identifier));
    std::vector<std::string> tree;
    add_with_parents(identifier, tree);
    // "public.item" comes last: the content branch joins above the data one.
    std::erase(tree, std::string("public.item"));
    tree.push_back("public.item");
    std::vector<Text> tree_texts;
    for (auto const& entry : tree)
        tree_texts.push_back(ascii_text(entry));
    type->tree = AttributeValue::texts(std::move(tree_texts));
    // A null description leaves the kind empty. The returned string is owned by the caller, hence
    // the g_free after converting it.
    gchar* description = g_content_type_get_description(media_type.c_str());
    Text kind;
    utf8_to_utf16(description ? description : "", kind);
    g_free(description);
    type->kind = AttributeValue::text(std::move(kind));
    return type;
}

// Entries are only ever added, never erased, and each ContentType sits behind a unique_ptr, so a
// reference handed out keeps pointing at the same object.
std::mutex g_types_mutex;
std::map<std::string, std::unique_ptr<ContentType>, std::less<>> g_types;

}

// A linear scan of the tree. A type conforms to its own identifier, since that identifier is
// always the tree's first entry.
bool ContentType::conforms_to(TextView wanted) const
{
    for (auto const& entry : tree.as_texts()) {
        if (entry == wanted)
            return true;
    }
    return false;
}

// Covers audio and video (both under audiovisual-content) and images; folders, text and archives
// are not media.
bool ContentType::is_media() const
{
    return conforms_to(u"public.audiovisual-content") || conforms_to(u"public.image");
}

ContentType const& content_type_for_media_type(std::string const& media_type)
{
    // The lock is held while a missing entry is built, GIO call included, so concurrent first
    // requests for one type build it only once.
    std::lock_guard lock(g_types_mutex);
    auto it = g_types.find(media_type);
    if (it == g_types.end())
        it = g_types.emplace(media_type, make_content_type(media_type)).first;
    return *it->second;
}

ContentType const& content_type_for_name(std::string_view file_name)
{
    std::string name(file_name);
    gboolean uncertain = false;
    // Guesses from the name alone, with no data and a size of 0; the uncertainty flag is ignored.
    // When no guess or no MIME type results, "application/octet-stream" is used, which maps to
    // public.data.
    gchar* guessed = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    gchar* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
    std::string media_type = mime ? mime : "application/octet-stream";
    g_free(mime);
    g_free(guessed);
    return content_type_for_media_type(media_type);
}

// Shares the cached "inode/directory" entry, whose tree is public.folder, public.directory,
// public.item.
ContentType const& folder_content_type() { return content_type_for_media_type("inode/directory"); }

}
