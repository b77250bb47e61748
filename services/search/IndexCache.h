#pragma once

#include "services/search/IndexedItem.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace zentu {

// The index's memory between runs: for each media file, the stat it had when
// its media attributes were read, and those attributes. On a rescan a file
// whose stat still matches takes its attributes from here, so an unchanged
// file costs one stat. Other files need nothing beyond their stat, so they
// have no rows. Used from one thread at a time.
class IndexCache {
public:
    struct Row {
        FileStat stat;
        std::shared_ptr<MediaAttributes const> media;
    };

    // Opens or creates the cache file, making its folder; nothing (and one
    // log line) when that fails, and the index then works without a cache.
    static std::unique_ptr<IndexCache> open(std::string const& file);
    ~IndexCache();
    IndexCache(IndexCache const&) = delete;
    IndexCache& operator=(IndexCache const&) = delete;

    // The rows of every file below `folder`.
    std::unordered_map<std::string, Row> rows_under(std::string const& folder);
    // Writes and removes rows in one transaction.
    void update(std::vector<std::pair<std::string, Row>> const& written, std::vector<std::string> const& removed);
    // Removes the rows of `folder` and everything below it.
    void remove_under(std::string const& folder);

private:
    explicit IndexCache(sqlite3* database)
        : m_database(database)
    {
    }
    sqlite3* m_database;
};

// The cache file: $XDG_CACHE_HOME/zentu/file-index.sqlite, with
// ~/.cache when the variable is unset.
std::string default_index_cache_file();

// The attributes as the cache stores them, and back; nothing when the
// bytes are damaged.
std::string encode_media(MediaAttributes const& media);
std::optional<MediaAttributes> decode_media(std::string_view bytes);

}
