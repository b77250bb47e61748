/*
 * Keeps media attributes per file path in an SQLite table, together with the size, modification
 * time and inode the file had when they were read. encode_media turns the attributes into one blob
 * and decode_media parses it back, turning down truncated or overlong bytes so that a damaged row
 * is skipped rather than half read. Folder queries and deletions turn a folder into a half-open
 * range of path bytes, which works because SQLite compares BLOB keys byte by byte.
 * IndexCache::open must succeed before rows_under, update or remove_under are used, and the cache
 * closes its database handle when destroyed.
 */
#include "services/search/IndexCache.h"

#include "objects/Log.h"

#include <glib.h>
#include <sqlite3.h>

#include <cstring>

namespace zentu {

namespace {

// WITHOUT ROWID makes the path itself the table's key, so a range query on path walks that key
// directly.
constexpr char const* k_schema = "CREATE TABLE IF NOT EXISTS media_files ("
                                 " path BLOB PRIMARY KEY, size INTEGER, modified INTEGER, inode INTEGER,"
                                 " media BLOB) WITHOUT ROWID";

// A failed prepare leaves the pointer null; operator bool reports that, so callers skip their
// work, and finalising a null statement does nothing.
class Statement {
public:
    Statement(sqlite3* database, char const* sql)
    {
        if (sqlite3_prepare_v2(database, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    explicit operator bool() const { return m_statement; }
    sqlite3_stmt* get() { return m_statement; }
    void bind_blob(int index, std::string_view bytes)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the result of
        // end_of_folder or encode_media may go away right after binding.
        sqlite3_bind_blob(m_statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    }

private:
    sqlite3_stmt* m_statement { nullptr };
};

// The first path after every path below `folder`: "folder/" with its last
// byte raised, so [folder/, that) is the range of the folder's contents.
std::string end_of_folder(std::string const& prefix)
{
    // For example, "/music/" becomes "/music0" because '0' follows '/'. Every path starting with
    // "/music/" sorts at or after "/music/" and before "/music0". The prefix must not be empty.
    std::string end = prefix;
    end.back() = char(end.back() + 1);
    return end;
}

// The separator keeps "/music" from matching "/musical/a.flac".
std::string with_separator(std::string const& folder) { return folder.ends_with('/') ? folder : folder + '/'; }

template<typename T>
void put(std::string& out, T number)
{
    // The bytes are those of the number in memory, so they follow the machine's byte order and
    // type sizes.
    out.append(reinterpret_cast<char const*>(&number), sizeof number);
}

void put_text(std::string& out, Text const& text)
{
    // The length counts UTF-16 code units, not bytes.
    put(out, uint32_t(text.size()));
    out.append(reinterpret_cast<char const*>(text.data()), text.size() * sizeof(char16_t));
}

// Reads consume bytes from the front. Once a read comes up short, failed stays set and later reads
// return zero or empty values, so callers check failed once after a group of reads.
struct Reader {
    std::string_view bytes;
    bool failed { false };

    template<typename T>
    T get()
    {
        T number {};
        if (bytes.size() < sizeof number) {
            failed = true;
            return number;
        }
        std::memcpy(&number, bytes.data(), sizeof number);
        bytes.remove_prefix(sizeof number);
        return number;
    }
    Text get_text()
    {
        auto length = get<uint32_t>();
        // Dividing the byte count, rather than multiplying a corrupt huge length, cannot overflow.
        if (failed || bytes.size() / sizeof(char16_t) < length) {
            failed = true;
            return {};
        }
        Text text(length, u'\0');
        std::memcpy(text.data(), bytes.data(), length * sizeof(char16_t));
        bytes.remove_prefix(length * sizeof(char16_t));
        return text;
    }
};

}

std::string default_index_cache_file()
{
    return std::string(g_get_user_cache_dir()) + "/zentu/file-index.sqlite";
}

// Attributes are stored by name, so that a cache written by another
// version of the table still reads; names this version lacks are dropped.
std::string encode_media(MediaAttributes const& media)
{
    // Layout: a uint32 count, then for each attribute its name as text, a uint8 kind, and a value
    // that depends on the kind (a text, a uint32 count of texts, or a number that decode_media
    // reads as a double).
    std::string out;
    put(out, uint32_t(media.size()));
    for (auto const& [attribute, value] : media) {
        put_text(out, attribute_name(attribute));
        put(out, uint8_t(value.kind()));
        switch (value.kind()) {
        case AttributeValue::Kind::Text:
            put_text(out, value.as_text());
            break;
        case AttributeValue::Kind::TextList:
            put(out, uint32_t(value.as_texts().size()));
            for (auto const& text : value.as_texts())
                put_text(out, text);
            break;
        default:
            put(out, value.as_number());
            break;
        }
    }
    return out;
}

std::optional<MediaAttributes> decode_media(std::string_view bytes)
{
    Reader reader { bytes };
    MediaAttributes media;
    auto count = reader.get<uint32_t>();
    for (uint32_t i = 0; i < count && !reader.failed; ++i) {
        Text name = reader.get_text();
        // An unknown kind byte reaches the default branch and fails the whole blob.
        auto kind = AttributeValue::Kind(reader.get<uint8_t>());
        std::optional<AttributeValue> value;
        switch (kind) {
        case AttributeValue::Kind::Text:
            value = AttributeValue::text(reader.get_text());
            break;
        case AttributeValue::Kind::TextList: {
            auto length = reader.get<uint32_t>();
            std::vector<Text> texts;
            for (uint32_t k = 0; k < length && !reader.failed; ++k)
                texts.push_back(reader.get_text());
            value = AttributeValue::texts(std::move(texts));
            break;
        }
        case AttributeValue::Kind::Number:
            value = AttributeValue::number(reader.get<double>());
            break;
        case AttributeValue::Kind::Date:
            value = AttributeValue::date(reader.get<double>());
            break;
        case AttributeValue::Kind::Boolean:
            // Booleans are stored as numbers; any non-zero value reads as true.
            value = AttributeValue::boolean(reader.get<double>() != 0);
            break;
        default:
            reader.failed = true;
        }
        // An attribute whose name this build lacks still has its bytes consumed, so decoding
        // carries on with the next attribute.
        if (auto attribute = attribute_named(name); attribute && value && !reader.failed)
            media.emplace_back(*attribute, std::move(*value));
    }
    // Leftover bytes also reject the row.
    if (reader.failed || !reader.bytes.empty())
        return std::nullopt;
    return media;
}

std::unique_ptr<IndexCache> IndexCache::open(std::string const& file)
{
    // slash > 0 skips a file directly in the root, such as "/x.sqlite", where the folder part
    // would be empty.
    auto slash = file.rfind('/');
    if (slash != std::string::npos && slash > 0)
        g_mkdir_with_parents(file.substr(0, slash).c_str(), 0700);
    sqlite3* database = nullptr;
    // The open can hand back a handle even when it fails, so the error path closes it; closing
    // null does nothing.
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK
        || sqlite3_exec(database, k_schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        log_line("file index: no cache at %@: %@",
            { Value::string_from_utf8(file), Value::string_from_utf8(database ? sqlite3_errmsg(database) : "") });
        sqlite3_close(database);
        return nullptr;
    }
    // Another run may be writing the same cache.
    sqlite3_busy_timeout(database, 5000);
    sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return std::unique_ptr<IndexCache>(new IndexCache(database));
}

IndexCache::~IndexCache() { sqlite3_close(m_database); }

// Only paths strictly below the folder match. Rows whose media blob fails to decode are left out,
// so the caller treats those files as uncached.
std::unordered_map<std::string, IndexCache::Row> IndexCache::rows_under(std::string const& folder)
{
    std::unordered_map<std::string, Row> rows;
    Statement select(m_database, "SELECT path, size, modified, inode, media FROM media_files WHERE path >= ?1 AND path < ?2");
    if (!select)
        return rows;
    std::string prefix = with_separator(folder);
    select.bind_blob(1, prefix);
    select.bind_blob(2, end_of_folder(prefix));
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        auto* statement = select.get();
        std::string path(static_cast<char const*>(sqlite3_column_blob(statement, 0)), size_t(sqlite3_column_bytes(statement, 0)));
        auto const* media_bytes = static_cast<char const*>(sqlite3_column_blob(statement, 4));
        // A NULL media column gives an empty view, and that fails decoding because not even the
        // count can be read.
        auto media = decode_media(std::string_view(media_bytes ? media_bytes : "", size_t(sqlite3_column_bytes(statement, 4))));
        if (!media)
            continue;
        Row row;
        row.stat.size = uint64_t(sqlite3_column_int64(statement, 1));
        row.stat.modified_ns = sqlite3_column_int64(statement, 2);
        row.stat.inode = uint64_t(sqlite3_column_int64(statement, 3));
        row.media = std::make_shared<MediaAttributes const>(std::move(*media));
        rows.emplace(std::move(path), std::move(row));
    }
    return rows;
}

void IndexCache::update(std::vector<std::pair<std::string, Row>> const& written, std::vector<std::string> const& removed)
{
    if (written.empty() && removed.empty())
        return;
    // One transaction makes the batch a single commit instead of one per row. Errors from BEGIN
    // and COMMIT are ignored.
    sqlite3_exec(m_database, "BEGIN", nullptr, nullptr, nullptr);
    {
        Statement insert(m_database, "INSERT OR REPLACE INTO media_files VALUES (?1, ?2, ?3, ?4, ?5)");
        for (auto const& [path, row] : written) {
            // A failed prepare or a row without media ends the writing loop; the removals below
            // still run.
            if (!insert || !row.media)
                break;
            insert.bind_blob(1, path);
            sqlite3_bind_int64(insert.get(), 2, int64_t(row.stat.size));
            sqlite3_bind_int64(insert.get(), 3, row.stat.modified_ns);
            sqlite3_bind_int64(insert.get(), 4, int64_t(row.stat.inode));
            insert.bind_blob(5, encode_media(*row.media));
            sqlite3_step(insert.get());
            // Resetting lets the same prepared statement take the next row's bindings.
            sqlite3_reset(insert.get());
        }
        Statement remove(m_database, "DELETE FROM media_files WHERE path = ?1");
        for (auto const& path : removed) {
            if (!remove)
                break;
            remove.bind_blob(1, path);
            sqlite3_step(remove.get());
            sqlite3_reset(remove.get());
        }
    }
    sqlite3_exec(m_database, "COMMIT", nullptr, nullptr, nullptr);
}

void IndexCache::remove_under(std::string const& folder)
{
    // ?1 matches the folder itself and the range matches its contents. "/music" removes "/music"
    // and "/music/a.flac" but not "/music2/b.flac", which sorts after "/music0". With no explicit
    // transaction, the delete commits on its own.
    Statement remove(m_database, "DELETE FROM media_files WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
    if (!remove)
        return;
    std::string prefix = with_separator(folder);
    remove.bind_blob(1, folder);
    remove.bind_blob(2, prefix);
    remove.bind_blob(3, end_of_folder(prefix));
    sqlite3_step(remove.get());
}

}
