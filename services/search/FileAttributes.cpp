/*
 * Reads the facts the search index keeps about a file beside its contents: selected user extended
 * attributes, and the last-used date from the desktop's recently-used bookmark file.
 * read_file_attributes walks a fixed table in order. It reads each named attribute as UTF-8 text
 * and folds it into one list of attribute–value pairs according to the row's shape, then appends
 * the last-used date. The recently-used file is parsed into a URI-to-date map held by one
 * process-wide object behind a mutex. That map is re-parsed only when the file's path,
 * modification second or size changes, and the file is stat'ed at most once a second.
 */
#include "services/search/FileAttributes.h"

#include "support/UserFolders.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <span>
#include <unordered_map>

namespace zentu {

namespace {

// How a row's text becomes a value: Text keeps the first value met, List gathers distinct values
// from every row, and Rating parses a whole number from 0 to 10 and halves it.
enum class Shape { Text, List, Rating };

// One table row: the extended attribute's name, the index attribute it feeds, and how its text is
// folded in.
struct ExtendedAttribute {
    char const* name;
    Attribute attribute;
    Shape shape;
};

// Earlier rows win where two name the same attribute, except that lists
// gather every row's value.
constexpr ExtendedAttribute k_extended_attributes[] = {
    { "user.xdg.comment", Attribute::FinderComment, Shape::Text },
    { "user.xdg.origin.url", Attribute::WhereFroms, Shape::List },
    { "user.xdg.referrer.url", Attribute::WhereFroms, Shape::List },
    { "user.xdg.language", Attribute::Languages, Shape::List },
    { "user.xdg.creator", Attribute::Creator, Shape::Text },
    { "user.xdg.publisher", Attribute::Publishers, Shape::List },
    { "user.baloo.rating", Attribute::StarRating, Shape::Rating },
    { "user.dublincore.creator", Attribute::Creator, Shape::Text },
    { "user.dublincore.subject", Attribute::Subject, Shape::Text },
    { "user.dublincore.description", Attribute::Description, Shape::Text },
    { "user.dublincore.contributor", Attribute::Contributors, Shape::List },
    { "user.dublincore.publisher", Attribute::Publishers, Shape::List },
    { "user.dublincore.rights", Attribute::Rights, Shape::Text },
    { "user.dublincore.coverage", Attribute::Coverage, Shape::Text },
    { "user.dublincore.language", Attribute::Languages, Shape::List },
    { "user.dublincore.source", Attribute::OriginalSource, Shape::Text },
};

// The attribute's value as text; nothing when it is absent, empty or not
// UTF-8 (a value written by hand in another encoding is no text to show).
std::optional<Text> extended_attribute(std::string const& path, char const* name)
{
    // A value longer than 4096 bytes makes lgetxattr fail with ERANGE, so it counts as absent,
    // just like a missing attribute (-1) or an empty one (0).
    char buffer[4096];
    ssize_t length = lgetxattr(path.c_str(), name, buffer, sizeof buffer);
    if (length <= 0)
        return std::nullopt;
    std::string_view value(buffer, size_t(length));
    // Trailing NULs and newlines are trimmed, so "fr\n\0" becomes "fr"; a value made only of such
    // bytes ends up empty and is dropped below.
    while (!value.empty() && (value.back() == '\0' || value.back() == '\n'))
        value.remove_suffix(1);
    Text text;
    if (value.empty() || !utf8_to_utf16(value, text))
        return std::nullopt;
    return text;
}

// Gives the file: URI form that the recently-used list keys its entries by; when GLib cannot
// convert the path (a relative one, for instance), the result is an empty string.
std::string file_uri(std::string const& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// The path is rebuilt on every refresh, so a different answer from user_data_folder makes refresh
// treat the list as a new file.
std::string recently_used_file()
{
    return (user_data_folder() / "recently-used.xbel").string();
}

// The recently-used list, read again when its file changes (the desktop
// replaces it whole), looked at no more than once a second.
class RecentlyUsed {
public:
    // Refreshes and looks up under one lock; the URI must match the list's own form exactly, as
    // file_uri builds it.
    std::optional<double> date_of(std::string const& uri)
    {
        std::lock_guard lock(m_mutex);
        refresh();
        auto it = m_dates.find(uri);
        if (it == m_dates.end())
            return std::nullopt;
        return it->second;
    }

private:
    void refresh()
    {
        std::string file = recently_used_file();
        auto now = std::chrono::steady_clock::now();
        // The cheap check: the same file, looked at less than a second ago, returns without even a
        // stat.
        if (file == m_file && m_checked && now - *m_checked < std::chrono::seconds(1))
            return;
        // Set before the stat, so a missing or unreadable file is also retried at most once a
        // second.
        m_checked = now;
        GStatBuf info;
        // {-1, -1} marks a file that could not be stat'ed: one that stays missing is not looked at
        // again, and one that disappears clears the dates below.
        std::pair<int64_t, int64_t> stamp { -1, -1 };
        if (g_stat(file.c_str(), &info) == 0)
            stamp = { int64_t(info.st_mtime), int64_t(info.st_size) };
        // Only a different modification second or a different size causes a re-parse.
        if (file == m_file && stamp == m_stamp)
            return;
        m_file = file;
        m_stamp = stamp;
        // The old dates go before parsing, so a file that fails to load leaves an empty map until
        // its stamp changes again.
        m_dates.clear();
        if (stamp.first < 0)
            return;
        GBookmarkFile* bookmarks = g_bookmark_file_new();
        if (g_bookmark_file_load_from_file(bookmarks, file.c_str(), nullptr)) {
            gsize count = 0;
            gchar** uris = g_bookmark_file_get_uris(bookmarks, &count);
            for (gsize i = 0; i < count; ++i) {
                // The list's "modified" is renewed each time a program says
                // it used the file; "visited" only by some.
                double latest = -1;
                // Each URI takes the later of its two dates: modified at 1000 and visited at 1500
                // gives 1500.
                for (auto* get : { g_bookmark_file_get_modified_date_time, g_bookmark_file_get_visited_date_time }) {
                    if (GDateTime* when = get(bookmarks, uris[i], nullptr))
                        latest = std::max(latest, double(g_date_time_to_unix(when)));
                }
                // Entries with no date, or with only dates before 1970, leave latest at -1 and are
                // not recorded.
                if (latest >= 0)
                    m_dates.emplace(uris[i], latest);
            }
            g_strfreev(uris);
        }
        g_bookmark_file_free(bookmarks);
    }

    std::mutex m_mutex;
    // Steady-clock time of the last look, for the once-a-second limit.
    std::optional<std::chrono::steady_clock::time_point> m_checked;
    std::string m_file;
    // Modification second and size of m_file when m_dates was built.
    std::pair<int64_t, int64_t> m_stamp { -1, -1 };
    std::unordered_map<std::string, double> m_dates;
};

// Created on first use and never deleted, so every caller shares one map and one mutex.
RecentlyUsed& recently_used()
{
    static auto* list = new RecentlyUsed();
    return *list;
}

}

// Looks the path up by its file: URI; this may re-read the list first.
std::optional<double> last_used_date(std::string const& path) { return recently_used().date_of(file_uri(path)); }

MediaAttributes read_file_attributes(std::string const& path)
{
    MediaAttributes found;
    auto find = [&](Attribute attribute) {
        return std::find_if(found.begin(), found.end(), [&](auto const& entry) { return entry.first == attribute; });
    };
    // Most files have no extended attributes at all: one call tells.
    char names[1];
    // With a size of 0, llistxattr returns the total length of the names list: 0 when there are
    // none, -1 on error. Only a positive answer makes the loop walk the table, so a file without
    // extended attributes costs this one call.
    ssize_t listed = llistxattr(path.c_str(), names, 0);
    for (auto const& known : listed > 0 ? std::span(k_extended_attributes) : std::span<ExtendedAttribute const>()) {
        auto text = extended_attribute(path, known.name);
        if (!text)
            continue;
        // Text and Rating rows keep the first value found, so user.xdg.creator wins over
        // user.dublincore.creator.
        auto existing = find(known.attribute);
        switch (known.shape) {
        case Shape::Text:
            if (existing == found.end())
                found.emplace_back(known.attribute, AttributeValue::text(std::move(*text)));
            break;
        case Shape::List:
            if (existing == found.end()) {
                found.emplace_back(known.attribute, AttributeValue::texts({ std::move(*text) }));
            } else {
                // The list is rebuilt, with the new value appended unless it is already there:
                // origin "a" with referrer "a" gives ["a"], and "a" with "b" gives ["a", "b"].
                auto texts = existing->second.as_texts();
                if (std::find(texts.begin(), texts.end(), *text) == texts.end())
                    texts.push_back(std::move(*text));
                existing->second = AttributeValue::texts(std::move(texts));
            }
            break;
        case Shape::Rating: {
            std::string digits = utf16_to_utf8(*text);
            char* end = nullptr;
            // strtol must use up the whole text: "7" gives 3.5 stars, while "7 ", "11" and "-1"
            // are dropped.
            long rating = std::strtol(digits.c_str(), &end, 10);
            if (existing == found.end() && end && *end == '\0' && rating >= 0 && rating <= 10)
                found.emplace_back(known.attribute, AttributeValue::number(double(rating) / 2));
            break;
        }
        }
    }
    // Added whenever the recently-used list names the path, even when the file has no extended
    // attributes.
    if (auto used = last_used_date(path))
        found.emplace_back(Attribute::LastUsedDate, AttributeValue::date(*used));
    return found;
}

}
