#pragma once

#include "services/search/IndexCache.h"
#include "services/search/IndexedItem.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zentu {

using ItemRef = std::shared_ptr<IndexedItem const>;

struct FileIndexOptions {
    // Where the media attributes are kept between runs; empty for no cache.
    std::string cache_file;
    // Threads that read media attributes during a scan; 0 for one per core.
    unsigned extraction_threads { 0 };
    // How long changes gather before they are handled as one batch.
    std::chrono::milliseconds coalescing { 100 };
    // How often folders without a watch, and scopes that are unreachable,
    // are looked at again.
    std::chrono::milliseconds rescan_interval { 2000 };
    // The most folders watched at once; 0 for as many as the system allows.
    size_t watch_limit { 0 };
    // The trash that scopes leave out; empty for the user's.
    std::string trash_folder {};
};

// The files of the search scopes, with their attributes, kept current.
//
// A scope is a folder. Hidden files and folders below it (a name starting
// with ".") and the user's trash are no part of it; a hidden folder becomes
// a scope of its own only when it is named as one.
//
// Its first scan stats every file and folder below it
// and reads the media attributes of audio, video and image files on all
// cores, taking them from the cache for files that have not changed. Then
// inotify reports changes; they gather for a moment, are handled as one
// batch, and listeners hear which paths changed. Folders that could not be
// watched (the system's watch limit) are rescanned every rescan interval
// instead.
//
// A scope that becomes unreachable (removed, unmounted) loses its items
// from the index but keeps its cache rows, so that its return costs a stat
// per file again.
//
// A media file that is renamed or moved within the scopes keeps its inode,
// size and modification time; its attributes follow it to the new path
// (and so does its cache row) instead of being read again, whether the
// move is seen live, by a rescan, or only on the next run's scan.
//
// All scanning and watching happens on the index's own thread; the public
// functions may be called from any thread.
class FileIndex : public std::enable_shared_from_this<FileIndex> {
public:
    static std::shared_ptr<FileIndex> create(FileIndexOptions options);
    ~FileIndex();
    FileIndex(FileIndex const&) = delete;
    FileIndex& operator=(FileIndex const&) = delete;

    // The index the searches of this process share, with its cache in the
    // user's cache folder.
    static std::shared_ptr<FileIndex> shared();

    // Starts keeping `folder` (an absolute path) and returns at once. A
    // folder already inside a scope adds nothing.
    void add_scope(std::string folder);
    // Whether the first scan of the scope that holds `folder` has finished,
    // or found it unreachable.
    bool is_settled(std::string const& folder) const;
    // Blocks until `folder` is settled; false when `timeout` passed first.
    bool wait_until_settled(std::string const& folder, std::chrono::milliseconds timeout) const;

    // Every item below `folder`, in path order; nothing while it is being
    // gathered or unreachable.
    std::vector<ItemRef> items_under(std::string const& folder) const;
    ItemRef item(std::string const& path) const;
    size_t item_count() const;

    // `listener` hears, on the index's thread, the paths that changed in each
    // batch (items added, changed or gone; a scope settled or lost).
    using Listener = std::function<void(std::vector<std::string> const& changed)>;
    uint64_t subscribe(Listener listener);
    void unsubscribe(uint64_t id);

    struct Counters {
        size_t extracted { 0 };   // files whose media attributes were read
        size_t from_cache { 0 };  // files whose media attributes came from the cache
        size_t moved { 0 };       // files whose media attributes followed them to a new name
        size_t watched_folders { 0 };
        size_t unwatched_folders { 0 };
    };
    Counters counters() const;

    // `path` without trailing or repeated separators.
    static std::string normalised(std::string path);

private:
    struct Changes;
    enum class ScopeState { Gathering, Online, Offline };
    // A media file whose path went away (or, on a scope's scan, a cache row
    // whose path was not found): where a file with the same inode, size and
    // time turns up, it was moved there.
    struct Departed {
        std::string path;
        FileStat stat;
        ContentType const* type;
        std::shared_ptr<MediaAttributes const> media;
        bool only_in_cache;  // its row is removed once a moved file claims it
        uint64_t rescan_round { 0 };  // the rescans that had begun when it went
    };

    explicit FileIndex(FileIndexOptions options);
    // The thread holds the index only while it works, never while it
    // waits, so the index goes when its last user lets go of it. Should that
    // user be the thread itself (a listener dropping the last reference),
    // the index lets the thread end on its own.
    static void run(std::weak_ptr<FileIndex> const& weak, int inotify, int wake);
    std::optional<int> work();  // one round; the wait before the next, or nothing when stopping
    void wake();
    void read_events();
    void handle_pending();
    void rescan_unwatched();
    void scan_scope(std::string const& scope);
    void scan_folder(std::string const& folder, bool recursive, Changes& changes);
    void update_path(std::string const& path, Changes& changes);
    void remove_tree(std::string const& path, Changes& changes, bool keep_cache_rows);
    void take_offline(std::string const& scope, Changes& changes);
    void take_over_media_of_moved_files(Changes& changes);
    void forget_media_item(ItemRef const& item);
    void commit(Changes& changes);
    void watch(std::string const& folder);
    void unwatch_tree(std::string const& path);
    std::string const* scope_of(std::string const& path) const;  // with m_mutex held
    // Whether `path` lies in a hidden folder or the trash of the scope that
    // holds it (and so is no item).
    bool is_left_out(std::string const& path) const;
    std::map<std::string, ScopeState> scopes() const;

    FileIndexOptions m_options;
    std::string const m_trash;
    std::unique_ptr<IndexCache> m_cache;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_settled;
    std::map<std::string, ItemRef> m_items;
    std::map<std::string, ScopeState> m_scopes;
    std::vector<std::string> m_new_scopes;
    Counters m_counters;
    bool m_stopping { false };

    std::mutex m_listeners_mutex;
    std::map<uint64_t, Listener> m_listeners;
    uint64_t m_next_listener { 1 };

    // The rest belongs to the index thread.
    int m_inotify { -1 };
    int m_wake { -1 };
    std::unordered_map<int, std::string> m_watch_paths;
    std::unordered_map<std::string, int> m_watches;
    std::unordered_set<std::string> m_unwatched;
    bool m_told_watch_limit { false };
    // The cache rows of the scope being scanned.
    std::unordered_map<std::string, IndexCache::Row> m_cached_rows;
    std::vector<Departed> m_departed;
    uint64_t m_rescan_round { 0 };
    // The items of m_items that have media attributes, by inode.
    std::unordered_multimap<uint64_t, ItemRef> m_media_by_inode;
    std::unordered_set<std::string> m_pending;
    bool m_rescan_everything { false };
    std::chrono::steady_clock::time_point m_pending_deadline;
    std::chrono::steady_clock::time_point m_next_rescan;
    std::thread m_thread;
};

}
