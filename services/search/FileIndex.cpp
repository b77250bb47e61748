/*
 * Keeps an in-memory index of the files under a set of scope folders, kept current by one
 * background thread. Public calls take m_mutex and wake that thread through an eventfd. Each pass
 * of its loop scans new scopes, drains inotify events into a pending set, handles that set after a
 * coalescing delay, and periodically rescans unwatched folders and offline scopes. Every pass
 * gathers its effects into a Changes batch. commit then reuses the media attributes of moved
 * files, extracts the rest on a worker pool, writes the on-disk cache, applies the batch under the
 * lock, and notifies waiters and listeners.
 */
#include "services/search/FileIndex.h"

#include "objects/Log.h"
#include "services/MediaModule.h"
#include "services/search/FileAttributes.h"
#include "services/search/SearchScopes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentu {

namespace {

// Events for a folder's entries plus the folder's own deletion or move; IN_ONLYDIR makes the watch
// fail on a non-folder, and IN_EXCL_UNLINK drops events for entries already unlinked.
constexpr uint32_t k_watch_mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Stats relative to an open folder without following symlinks, so a link is indexed as itself.
// Times become nanoseconds since 1970: 5 s and 20 ns give 5000000020. The birth time is filled
// only when the filesystem reports one.
std::optional<FileStat> stat_at(int folder, char const* path)
{
    struct statx info;
    if (statx(folder, path, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return std::nullopt;
    auto ns = [](statx_timestamp const& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; };
    FileStat stat;
    stat.size = info.stx_size;
    stat.modified_ns = ns(info.stx_mtime);
    stat.changed_ns = ns(info.stx_ctime);
    if (info.stx_mask & STATX_BTIME)
        stat.born_ns = ns(info.stx_btime);
    stat.inode = info.stx_ino;
    stat.is_folder = S_ISDIR(info.stx_mode);
    return stat;
}

// The same no-follow stat for a whole path; a relative path resolves against the working folder.
std::optional<FileStat> stat_path(std::string const& path) { return stat_at(AT_FDCWD, path.c_str()); }

// The media module, which reads media attributes; loaded with the first
// media file indexed. Without it media files are indexed without their
// attributes, said once per process.
MediaModule const* media_module()
{
    std::string error;
    auto const* module = MediaModule::load(error);
    // The module is asked for on every call, but a failure is logged only the first time, through
    // call_once.
    static std::once_flag told;
    if (!module)
        std::call_once(told, [&] { log_line("file index: media attributes are not read (%@)", { Value::string_from_utf8(error) }); });
    return module;
}

bool is_folder(std::string const& path)
{
    auto stat = stat_path(path);
    return stat && stat->is_folder;
}

// Joins without doubling the slash at the root: ("/", "a") gives "/a", and ("/x", "a") gives
// "/x/a".
std::string child_path(std::string const& folder, std::string_view name)
{
    std::string path = folder;
    if (path != "/")
        path += '/';
    path += name;
    return path;
}

// The DateAdded that an earlier reading stored, as a number; nothing for null media or for media
// without one.
std::optional<double> date_added_of(std::shared_ptr<MediaAttributes const> const& media)
{
    if (media) {
        for (auto const& [attribute, value] : *media) {
            if (attribute == Attribute::DateAdded)
                return value.as_number();
        }
    }
    return std::nullopt;
}

// The media attributes with the date the index first saw the file.
std::shared_ptr<MediaAttributes const> with_date_added(MediaAttributes media, std::optional<double> date)
{
    // With no earlier date, the date is now, in whole seconds since 1970.
    if (!date)
        date = double(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // Any DateAdded already present is dropped, so the list keeps exactly one.
    std::erase_if(media, [](auto const& entry) { return entry.first == Attribute::DateAdded; });
    media.emplace_back(Attribute::DateAdded, AttributeValue::date(*date));
    return std::make_shared<MediaAttributes const>(std::move(media));
}

// Extended attributes and the last-used date are read for files only; folders get none.
MediaAttributes own_attributes(std::string const& path, FileStat const& stat)
{
    return stat.is_folder ? MediaAttributes {} : read_file_attributes(path);
}

// "/x" becomes "/x/", while "/" stays "/", so the prefix always ends in one slash.
std::string prefix_of(std::string const& folder) { return folder == "/" ? folder : folder + '/'; }

// The first path after every path that starts with `prefix`.
std::string end_of(std::string const& prefix)
{
    // Raises the last character by one: "/x/" becomes "/x0" ('0' follows '/'). In a sorted map,
    // [lower_bound(prefix), lower_bound(end)) then holds exactly the paths under the folder. The
    // prefix must not be empty.
    std::string end = prefix;
    end.back() = char(end.back() + 1);
    return end;
}

bool is_within(std::string const& path, std::string const& folder)
{
    if (path == folder)
        return true;
    auto prefix = prefix_of(folder);
    // The slash in the prefix keeps "/xy" from counting as inside "/x".
    return path.starts_with(prefix);
}

std::string_view file_name_of(std::string const& path)
{
    // The text after the last slash, or the whole path when there is none.
    auto slash = path.rfind('/');
    return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string parent_of(std::string const& path)
{
    // "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives "".
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

}

// One batch of effects, gathered by a scan or a pending pass and applied together by commit;
// m_items does not change until then, so the gathering code still sees the previous state.
struct FileIndex::Changes {
    // A media file whose attributes still have to be read; it is queued here instead of becoming
    // an upsert.
    struct Extraction {
        std::string path;
        FileStat stat;
        ContentType const* type;
        // When the index first saw the file, if it has seen it before.
        std::optional<double> date_added;
    };
    // Items to add, or to put in place of the item already at their path.
    std::vector<ItemRef> upserts;
    std::vector<Extraction> extractions;
    // Media items leaving a path, kept so that a file moved elsewhere can take over their
    // attributes.
    std::vector<FileIndex::Departed> departed;
    // Paths whose item and everything below it are dropped.
    std::vector<std::string> removed_trees;
    std::vector<std::pair<std::string, IndexCache::Row>> cache_writes;
    std::vector<std::string> cache_removals;
    // Paths reported to listeners once the batch is applied.
    std::vector<std::string> changed;
    std::vector<std::pair<std::string, ScopeState>> scope_states;
    // Paths already updated in this batch, so a path reached twice is stat'ed only once.
    std::unordered_set<std::string> handled;
    size_t from_cache { 0 };
    size_t moved { 0 };
};

// A failed inotify_init1 leaves m_inotify negative; watch and read_events then do nothing.
FileIndex::FileIndex(FileIndexOptions options)
    : m_options(std::move(options))
    , m_trash(m_options.trash_folder.empty() ? user_trash_folder() : normalised(m_options.trash_folder))
{
    if (!m_options.cache_file.empty())
        m_cache = IndexCache::open(m_options.cache_file);
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        log_line("file index: no change notifications (%@); folders are rescanned instead",
            { Value::string_from_utf8(strerror(errno)) });
    // The counter that wake writes to; it is nonblocking so that work can drain it.
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The first rescan comes one interval after creation.
    m_next_rescan = std::chrono::steady_clock::now() + m_options.rescan_interval;
}

// The thread gets only a weak pointer, so it does not keep the index alive. The descriptors are
// passed by value so run can poll without holding the index.
std::shared_ptr<FileIndex> FileIndex::create(FileIndexOptions options)
{
    std::shared_ptr<FileIndex> index(new FileIndex(std::move(options)));
    index->m_thread = std::thread(run, std::weak_ptr<FileIndex>(index), index->m_inotify, index->m_wake);
    return index;
}

// m_stopping is set under the lock and then the thread is woken, so a thread blocked in poll
// returns and sees it. The last reference may be dropped on the worker thread itself (the pointer
// run holds during a pass); a thread cannot join itself, so it is detached.
FileIndex::~FileIndex()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
    if (m_inotify >= 0)
        close(m_inotify);
    if (m_wake >= 0)
        close(m_wake);
}

std::shared_ptr<FileIndex> FileIndex::shared()
{
    // Kept for the whole process: its thread may still be busy at exit.
    static auto* index = new std::shared_ptr<FileIndex>(
        create(FileIndexOptions { .cache_file = default_index_cache_file() }));
    return *index;
}

// Collapses runs of slashes and drops trailing ones: "//a///b/" becomes "/a/b", "/" stays "/", and
// relative or empty paths stay as they are.
std::string FileIndex::normalised(std::string path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The longest enclosing scope wins: with scopes "/h" and "/h/.cfg", "/h/.cfg/x" belongs to
// "/h/.cfg". The caller holds m_mutex.
std::string const* FileIndex::scope_of(std::string const& path) const
{
    std::string const* found = nullptr;
    for (auto const& [scope, state] : m_scopes) {
        if (is_within(path, scope) && (!found || scope.size() > found->size()))
            found = &scope;
    }
    return found;
}

void FileIndex::add_scope(std::string folder)
{
    folder = normalised(std::move(folder));
    {
        std::lock_guard lock(m_mutex);
        // A hidden folder inside a scope is not part of it, so naming it
        // makes a scope of its own.
        // A scope that went offline (an unplugged drive) is looked at again
        // when a search names it, and the search's first answer waits for
        // that look rather than answer without the folder's items.
        if (auto known = m_scopes.find(folder); known != m_scopes.end() && known->second == ScopeState::Offline) {
            known->second = ScopeState::Gathering;
        } else {
            // A folder inside an existing scope that the scope does not leave out is already
            // covered, so nothing is added or scanned.
            if (auto const* outer = scope_of(folder); outer && !is_left_out_of_scope(*outer, folder, m_trash))
                return;
            m_scopes.emplace(folder, ScopeState::Gathering);
        }
        // Queued for the worker, which scans it on the pass after the wake below.
        m_new_scopes.push_back(folder);
    }
    wake();
}

// True once the enclosing scope is Online or Offline; false for a path outside every scope.
bool FileIndex::is_settled(std::string const& folder) const
{
    std::lock_guard lock(m_mutex);
    auto const* scope = scope_of(normalised(folder));
    return scope && m_scopes.at(*scope) != ScopeState::Gathering;
}

// Waits on m_settled, which commit notifies after each batch; returns false when the timeout
// passes first.
bool FileIndex::wait_until_settled(std::string const& folder, std::chrono::milliseconds timeout) const
{
    auto path = normalised(folder);
    std::unique_lock lock(m_mutex);
    return m_settled.wait_for(lock, timeout, [&] {
        auto const* scope = scope_of(path);
        return scope && m_scopes.at(*scope) != ScopeState::Gathering;
    });
}

// Empty unless the enclosing scope is Online. The range from prefix_of to end_of holds the items
// below the folder, not the folder itself.
std::vector<ItemRef> FileIndex::items_under(std::string const& folder) const
{
    auto path = normalised(folder);
    std::vector<ItemRef> items;
    std::lock_guard lock(m_mutex);
    auto const* scope = scope_of(path);
    if (!scope || m_scopes.at(*scope) != ScopeState::Online)
        return items;
    auto prefix = prefix_of(path);
    auto end = m_items.lower_bound(end_of(prefix));
    for (auto it = m_items.lower_bound(prefix); it != end; ++it) {
        // The items of a hidden folder named as a scope of its own.
        if (!is_left_out_of_scope(path, it->first, m_trash))
            items.push_back(it->second);
    }
    return items;
}

// Null for a path the index does not hold.
ItemRef FileIndex::item(std::string const& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_items.find(normalised(path));
    return it == m_items.end() ? nullptr : it->second;
}

size_t FileIndex::item_count() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

FileIndex::Counters FileIndex::counters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

// IDs only count up, so an ID is never handed out twice.
uint64_t FileIndex::subscribe(Listener listener)
{
    std::lock_guard lock(m_listeners_mutex);
    auto id = m_next_listener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void FileIndex::unsubscribe(uint64_t id)
{
    std::lock_guard lock(m_listeners_mutex);
    m_listeners.erase(id);
}

// Adds 1 to the eventfd counter, which makes it readable to poll; the write's result is ignored
// because any count still waiting is enough.
void FileIndex::wake()
{
    uint64_t one = 1;
    if (m_wake >= 0)
        [[maybe_unused]] auto written = write(m_wake, &one, sizeof one);
}

// The strong pointer lives only while work runs and is released before poll, so the index can be
// destroyed while the thread waits. Why poll returned does not matter, because work checks every
// source.
void FileIndex::run(std::weak_ptr<FileIndex> const& weak, int inotify, int wake)
{
    while (true) {
        int timeout;
        {
            auto index = weak.lock();
            if (!index)
                return;
            auto next = index->work();
            if (!next)
                return;
            timeout = *next;
        }
        pollfd fds[2] = { { wake, POLLIN, 0 }, { inotify, POLLIN, 0 } };
        poll(fds, inotify >= 0 ? 2 : 1, timeout);
    }
}

// Each pass runs new scans, inotify events, the pending set once its deadline passes, and the
// periodic rescan, then returns how long to sleep, or nothing to stop the thread.
std::optional<int> FileIndex::work()
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> new_scopes;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return std::nullopt;
        // The queued scopes are taken under the lock and scanned without it.
        new_scopes.swap(m_new_scopes);
    }
    uint64_t count;
    // The eventfd is drained, so the next poll blocks until another wake.
    while (read(m_wake, &count, sizeof count) > 0) { }
    for (auto const& scope : new_scopes)
        scan_scope(scope);
    if (m_inotify >= 0)
        read_events();
    auto now = Clock::now();
    // Pending paths wait for the coalescing deadline, so a burst of events becomes one batch.
    if ((!m_pending.empty() || m_rescan_everything) && now >= m_pending_deadline)
        handle_pending();
    if (now >= m_next_rescan) {
        rescan_unwatched();
        m_next_rescan = Clock::now() + m_options.rescan_interval;
    }
    auto wait_until = m_next_rescan;
    if (!m_pending.empty() || m_rescan_everything)
        wait_until = std::min(wait_until, m_pending_deadline);
    auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(wait_until - Clock::now()).count();
    // Milliseconds until the earlier deadline, plus one so poll does not return just short of it,
    // clamped to 0 through 60000: a deadline 250.4 ms away truncates to 250 and gives 251.
    return int(std::clamp<int64_t>(timeout + 1, 0, 60000));
}

// Reads records until the nonblocking descriptor returns nothing, turning each into a pending
// path.
void FileIndex::read_events()
{
    alignas(inotify_event) char buffer[64 * 1024];
    // The deadline is set only when the pending set goes from empty to non-empty, so a steady
    // stream of events cannot keep pushing it back.
    bool had_pending = !m_pending.empty() || m_rescan_everything;
    while (true) {
        ssize_t length = read(m_inotify, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (char* at = buffer; at < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            // Each record is a header followed by len bytes of padded name.
            at += sizeof(inotify_event) + event->len;
            // Events were lost, so every online scope is rescanned in full at the next handling.
            if (event->mask & IN_Q_OVERFLOW) {
                m_rescan_everything = true;
                continue;
            }
            auto it = m_watch_paths.find(event->wd);
            if (it == m_watch_paths.end())
                continue;
            // The watch is gone (its folder was deleted, or the watch was removed). The
            // path-to-watch entry is dropped only if it still names this watch, since the path may
            // already carry a newer one.
            if (event->mask & IN_IGNORED) {
                auto watched = m_watches.find(it->second);
                if (watched != m_watches.end() && watched->second == event->wd)
                    m_watches.erase(watched);
                m_watch_paths.erase(it);
                continue;
            }
            // An event with a name concerns an entry, so the entry's path is pending; one without
            // a name concerns the watched folder itself.
            if (event->len > 0)
                m_pending.insert(child_path(it->second, event->name));
            else
                m_pending.insert(it->second);
        }
    }
    if (!had_pending && (!m_pending.empty() || m_rescan_everything))
        m_pending_deadline = std::chrono::steady_clock::now() + m_options.coalescing;
}

void FileIndex::watch(std::string const& folder)
{
    // Nothing happens without inotify or for a folder already watched.
    if (m_inotify < 0 || m_watches.contains(folder))
        return;
    int watch = -1;
    int error = ENOSPC;
    // A watch_limit of 0 means no limit; reaching the limit counts as ENOSPC, just like the
    // kernel's own limit.
    if (m_options.watch_limit == 0 || m_watches.size() < m_options.watch_limit) {
        watch = inotify_add_watch(m_inotify, folder.c_str(), k_watch_mask);
        error = errno;
    }
    if (watch < 0) {
        // Any other error (folder gone, no permission) leaves the folder neither watched nor in
        // m_unwatched.
        if (error != ENOSPC)
            return;
        m_unwatched.insert(folder);
        if (!m_told_watch_limit) {
            m_told_watch_limit = true;
            log_line("file index: no more folders can be watched; those left over are rescanned every %@ seconds",
                { Value::number(double(m_options.rescan_interval.count()) / 1000) });
        }
        return;
    }
    // The same folder under another path: it moved, and the old path is gone.
    if (auto old = m_watch_paths.find(watch); old != m_watch_paths.end())
        m_watches.erase(old->second);
    // inotify_add_watch returns the existing descriptor for a folder it already watches under
    // another path, which is why the stale path was dropped above.
    m_watch_paths[watch] = folder;
    m_watches[folder] = watch;
    m_unwatched.erase(folder);
}

// Removes the watches of the folder and every folder below it at once, not at commit, and forgets
// them in m_unwatched too.
void FileIndex::unwatch_tree(std::string const& path)
{
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (is_within(it->first, path)) {
            inotify_rm_watch(m_inotify, it->second);
            m_watch_paths.erase(it->second);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(m_unwatched, [&](std::string const& folder) { return is_within(folder, path); });
}

// Takes m_mutex, so callers must not hold it; false for a path outside every scope.
bool FileIndex::is_left_out(std::string const& path) const
{
    std::lock_guard lock(m_mutex);
    auto const* scope = scope_of(path);
    return scope && is_left_out_of_scope(*scope, path, m_trash);
}

std::map<std::string, FileIndex::ScopeState> FileIndex::scopes() const
{
    std::lock_guard lock(m_mutex);
    return m_scopes;
}

// A scope whose folder is missing is committed as Offline. Otherwise the cache rows under it are
// loaded into m_cached_rows, so update_path can reuse the media of unchanged files before the full
// scan.
void FileIndex::scan_scope(std::string const& scope)
{
    Changes changes;
    if (!is_folder(scope)) {
        changes.scope_states.emplace_back(scope, ScopeState::Offline);
        changes.changed.push_back(scope);
        commit(changes);
        return;
    }
    if (m_cache)
        m_cached_rows = m_cache->rows_under(scope);
    scan_folder(scope, true, changes);
    // Rows whose files were not met were left by files that moved (or went)
    // while nobody watched. Unclaimed ones stay: their folder may only be
    // unreadable for now.
    for (auto& [path, row] : m_cached_rows) {
        if (changes.handled.contains(path))
            continue;
        // Rows of hidden files that an earlier version read.
        if (is_left_out(path))
            changes.cache_removals.push_back(path);
        else
            changes.departed.push_back({ path, row.stat, &content_type_for_name(file_name_of(path)), row.media, true });
    }
    // The rows serve only this scan; later updates must not reuse them.
    m_cached_rows.clear();
    changes.scope_states.emplace_back(scope, ScopeState::Online);
    changes.changed.push_back(scope);
    commit(changes);
}

// With recursive false, only subfolders that are new or replaced are descended into (the unwatched
// rescan). An unreadable folder returns without removing anything.
void FileIndex::scan_folder(std::string const& folder, bool recursive, Changes& changes)
{
    // Watch first, so that nothing made while the folder is read goes unseen.
    watch(folder);
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    std::unordered_set<std::string> seen;
    std::vector<std::string> subfolders;
    while (dirent* entry = readdir(directory)) {
        std::string_view name = entry->d_name;
        // Hidden files and folders ("." and ".." among them) and the trash
        // are no part of a scope. Every folder scanned is a part of one, so
        // its entries' names tell.
        if (name.starts_with('.'))
            continue;
        auto path = child_path(folder, name);
        if (path == m_trash)
            continue;
        // Stats through the open folder's descriptor and the bare entry name.
        auto stat = stat_at(dirfd(directory), entry->d_name);
        if (!stat)
            continue;
        seen.insert(path);
        auto existing = m_items.find(path);
        // A folder counts as new when it is unknown, was a file before, or has another inode (a
        // different folder moved into its place).
        bool is_new_folder = stat->is_folder
            && (existing == m_items.end() || !existing->second->stat().is_folder
                || existing->second->stat().inode != stat->inode);
        // A change between file and folder drops the old item and everything under it before
        // update_path adds the new one.
        if (existing != m_items.end() && existing->second->stat().is_folder != stat->is_folder)
            remove_tree(path, changes, false);
        update_path(path, changes);
        if (stat->is_folder && (recursive || is_new_folder))
            subfolders.push_back(std::move(path));
    }
    closedir(directory);

    // Items directly in this folder (no slash after the prefix) that readdir did not return are
    // removed with everything below them. Removal is only queued, so m_items stays intact during
    // the loop.
    auto prefix = prefix_of(folder);
    auto end = m_items.lower_bound(end_of(prefix));
    for (auto it = m_items.lower_bound(prefix); it != end; ++it) {
        std::string_view rest = std::string_view(it->first).substr(prefix.size());
        if (rest.find('/') == std::string_view::npos && !seen.contains(it->first))
            remove_tree(it->first, changes, false);
    }
    // Subfolders are scanned after closedir, so only one folder is open at a time.
    for (auto const& subfolder : subfolders)
        scan_folder(subfolder, true, changes);
}

void FileIndex::update_path(std::string const& path, Changes& changes)
{
    // A path reached twice in one batch is updated only once.
    if (!changes.handled.insert(path).second)
        return;
    auto stat = stat_path(path);
    if (!stat)
        return;
    auto existing = m_items.find(path);
    ItemRef old = existing == m_items.end() ? nullptr : existing->second;
    // Same content and same ctime means nothing changed; the ctime catches changes to attributes
    // alone, such as extended attributes.
    if (old && old->stat().same_content(*stat) && old->stat().changed_ns == stat->changed_ns)
        return;
    // Another file took this name (a rename over it): the one that was here
    // may turn up under another name in the same batch.
    if (old && old->media() && old->stat().inode != stat->inode)
        changes.departed.push_back({ path, old->stat(), &old->content_type(), old->media(), false });
    ContentType const& type = stat->is_folder ? folder_content_type() : content_type_for_name(file_name_of(path));
    std::shared_ptr<MediaAttributes const> media;
    // Media attributes come from the old item, from a matching cache row, or from a fresh
    // extraction, in that order.
    if (!stat->is_folder && type.is_media()) {
        auto cached = m_cached_rows.find(path);
        // Same content as before, so only the item's own attributes changed; its media carry over.
        if (old && old->stat().same_content(*stat)) {
            media = old->media();
        } else if (cached != m_cached_rows.end() && cached->second.stat.same_content(*stat)) {
            media = cached->second.media;
            ++changes.from_cache;
            // A row from before the index kept the date: from now on.
            if (!date_added_of(media)) {
                media = with_date_added(*media, std::nullopt);
                changes.cache_writes.push_back({ path, IndexCache::Row { *stat, media } });
            }
        } else {
            // A changed file is read again but was added when it first came.
            auto date_added = old ? date_added_of(old->media()) : std::nullopt;
            if (!date_added && cached != m_cached_rows.end())
                date_added = date_added_of(cached->second.media);
            // Queued for reading; commit makes the item after extraction, so no upsert is made
            // here.
            changes.extractions.push_back({ path, *stat, &type, date_added });
            changes.changed.push_back(path);
            return;
        }
    }
    // Folders, files that are not media, and reused media become upserts at once; own attributes
    // are re-read every time.
    changes.upserts.push_back(
        std::make_shared<IndexedItem const>(path, *stat, type, std::move(media), own_attributes(path, *stat)));
    changes.changed.push_back(path);
}

// Queues the path and its subtree for removal. Each item there that has media is recorded as
// departed, so that a moved file can take over its attributes. With keep_cache_rows true (an
// offline scope), cache rows are kept and no departures are recorded.
void FileIndex::remove_tree(std::string const& path, Changes& changes, bool keep_cache_rows)
{
    changes.removed_trees.push_back(path);
    changes.changed.push_back(path);
    if (!keep_cache_rows) {
        changes.cache_removals.push_back(path);
        auto remember = [&](ItemRef const& item) {
            if (item->media())
                changes.departed.push_back({ item->path(), item->stat(), &item->content_type(), item->media(), false });
        };
        if (auto it = m_items.find(path); it != m_items.end())
            remember(it->second);
        auto prefix = prefix_of(path);
        auto end = m_items.lower_bound(end_of(prefix));
        for (auto it = m_items.lower_bound(prefix); it != end; ++it)
            remember(it->second);
    }
    unwatch_tree(path);
}

void FileIndex::take_offline(std::string const& scope, Changes& changes)
{
    // The scope's own path is no item, so this drops exactly what is below it.
    remove_tree(scope, changes, true);
    changes.scope_states.emplace_back(scope, ScopeState::Offline);
}

void FileIndex::handle_pending()
{
    Changes changes;
    // The set is moved out and then cleared, so new events start from an empty set.
    auto pending = std::move(m_pending);
    m_pending.clear();
    std::vector<std::string> online;
    // scopes() copies the map under the lock.
    for (auto const& [scope, state] : scopes()) {
        if (state == ScopeState::Online)
            online.push_back(scope);
    }
    for (auto const& scope : online) {
        // A missing online scope goes offline. After an overflow, the others are rescanned in
        // full.
        if (!is_folder(scope))
            take_offline(scope, changes);
        else if (m_rescan_everything)
            scan_folder(scope, true, changes);
    }
    m_rescan_everything = false;
    // Scopes just taken offline leave the list, so their pending paths are ignored.
    std::erase_if(online, [&](std::string const& scope) {
        for (auto const& [changed_scope, state] : changes.scope_states) {
            if (changed_scope == scope)
                return true;
        }
        return false;
    });

    // A folder's dates change with its contents, which inotify does not
    // report for the folder itself.
    std::vector<std::string> paths;
    // Only paths strictly inside an online scope, and not left out, count. The parent is added
    // too: a change to "/s/a/b" also updates "/s/a", but a change to "/s/a" does not add the scope
    // "/s".
    for (auto const& path : pending) {
        auto within_online = [&](std::string const& candidate) {
            return std::any_of(online.begin(), online.end(),
                       [&](std::string const& scope) { return candidate != scope && is_within(candidate, scope); })
                && !is_left_out(candidate);
        };
        if (!within_online(path))
            continue;
        paths.push_back(path);
        if (auto parent = parent_of(path); within_online(parent))
            paths.push_back(parent);
    }
    // Sorted and deduplicated, so a path named by several events is handled once.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    // Gone things first: a folder moved within the scope keeps its watch,
    // which must belong to the new path once that is scanned.
    std::vector<std::string> present;
    // First pass: paths that are gone, or replaced by another kind or another folder inode, are
    // removed.
    for (auto const& path : paths) {
        auto stat = stat_path(path);
        auto existing = m_items.find(path);
        bool replaced = stat && existing != m_items.end()
            && (existing->second->stat().is_folder != stat->is_folder
                || (stat->is_folder && existing->second->stat().inode != stat->inode));
        if (!stat || replaced) {
            // Only paths the index knows or watches need removal.
            if (existing != m_items.end() || m_watches.contains(path))
                remove_tree(path, changes, false);
        }
        if (stat)
            present.push_back(path);
    }
    // Second pass: each present path is updated; folders that are new, or were just removed and
    // replaced, are scanned in full.
    for (auto const& path : present) {
        bool known = m_items.contains(path);
        bool was_removed = std::find(changes.removed_trees.begin(), changes.removed_trees.end(), path)
            != changes.removed_trees.end();
        update_path(path, changes);
        if (is_folder(path) && (!known || was_removed))
            scan_folder(path, true, changes);
    }
    commit(changes);
}

void FileIndex::rescan_unwatched()
{
    // Departures older than the last rescan have had their chance.
    ++m_rescan_round;
    // A departure stamped in round r survives through round r+1 and is dropped when the round
    // reaches r+2.
    std::erase_if(m_departed, [&](Departed const& departed) { return departed.rescan_round + 1 < m_rescan_round; });
    std::vector<std::string> offline;
    std::vector<std::string> online;
    for (auto const& [scope, state] : scopes())
        (state == ScopeState::Offline ? offline : online).push_back(scope);
    // An offline scope whose folder is back gets a full scan_scope, which commits on its own.
    for (auto const& scope : offline) {
        if (is_folder(scope))
            scan_scope(scope);
    }
    if (m_unwatched.empty())
        return;
    Changes changes;
    // Sorted, so a folder comes before the folders below it.
    std::vector<std::string> folders(m_unwatched.begin(), m_unwatched.end());
    std::sort(folders.begin(), folders.end());
    for (auto const& folder : folders) {
        bool is_online = std::any_of(
            online.begin(), online.end(), [&](std::string const& scope) { return is_within(folder, scope); });
        if (!is_online)
            continue;
        if (!is_folder(folder)) {
            // Its parent's rescan or watch reports it gone.
            m_unwatched.erase(folder);
            continue;
        }
        // Not recursive: entries are refreshed and only new subfolders are descended into.
        scan_folder(folder, false, changes);
    }
    commit(changes);
}

// Reading a file's media attributes is the costly part of indexing; a
// renamed file (same inode, size and modification time, same kind of
// file by its name) keeps what was read before. The two ends of a move
// usually meet in one batch, but they may come in either order a batch
// apart (a move between a watched folder and one that is only rescanned):
// an arrival may find the file still known under its old path, or a
// departure kept until the next rescan has looked.
void FileIndex::take_over_media_of_moved_files(Changes& changes)
{
    // This batch's departures join m_departed, stamped with the current round, so later batches
    // may still claim them.
    for (auto& departed : changes.departed) {
        departed.rescan_round = m_rescan_round;
        m_departed.push_back(std::move(departed));
    }
    changes.departed.clear();
    // There is nothing to match when no file waits for extraction or when no earlier media are
    // known.
    if (changes.extractions.empty() || (m_departed.empty() && m_media_by_inode.empty()))
        return;

    // A match needs the same content-type record (compared by pointer) and the same content by
    // stat.
    auto fits = [](FileStat const& stat, ContentType const* type, Changes::Extraction const& extraction) {
        return type == extraction.type && stat.same_content(extraction.stat);
    };
    std::unordered_multimap<uint64_t, size_t> departed_by_inode;
    for (size_t i = 0; i < m_departed.size(); ++i)
        departed_by_inode.emplace(m_departed[i].stat.inode, i);
    std::vector<bool> claimed(m_departed.size(), false);
    std::vector<Changes::Extraction> still_to_read;
    for (auto& extraction : changes.extractions) {
        std::shared_ptr<MediaAttributes const> media;
        auto [begin, end] = departed_by_inode.equal_range(extraction.stat.inode);
        // The first unclaimed departure that fits is taken; each departure is claimed at most
        // once.
        for (auto it = begin; it != end && !media; ++it) {
            auto const& departed = m_departed[it->second];
            if (claimed[it->second] || !fits(departed.stat, departed.type, extraction))
                continue;
            claimed[it->second] = true;
            media = departed.media;
            // A row left only in the cache is removed under its old path.
            if (departed.only_in_cache)
                changes.cache_removals.push_back(departed.path);
        }
        // Still known under another path, whose departure is yet to be seen
        // (its cache row goes then), or another hard link to the same file.
        auto [known, known_end] = m_media_by_inode.equal_range(extraction.stat.inode);
        for (auto it = known; it != known_end && !media; ++it) {
            auto const& item = it->second;
            if (item->path() != extraction.path && fits(item->stat(), &item->content_type(), extraction))
                media = item->media();
        }
        if (!media) {
            still_to_read.push_back(std::move(extraction));
            continue;
        }
        // The moved file takes the media over, its cache row is written under the new path, and it
        // counts as moved.
        changes.upserts.push_back(std::make_shared<IndexedItem const>(extraction.path, extraction.stat, *extraction.type,
            media, own_attributes(extraction.path, extraction.stat)));
        changes.cache_writes.push_back({ extraction.path, IndexCache::Row { extraction.stat, media } });
        ++changes.moved;
    }
    changes.extractions = std::move(still_to_read);
    // Unclaimed departures stay for later batches until rescan_unwatched drops them.
    std::vector<Departed> unclaimed;
    for (size_t i = 0; i < m_departed.size(); ++i) {
        if (!claimed[i])
            unclaimed.push_back(std::move(m_departed[i]));
    }
    m_departed = std::move(unclaimed);
}

// Removes the one inode entry that points at this exact item; items without media were never
// added.
void FileIndex::forget_media_item(ItemRef const& item)
{
    if (!item->media())
        return;
    auto [begin, end] = m_media_by_inode.equal_range(item->stat().inode);
    for (auto it = begin; it != end; ++it) {
        if (it->second == item) {
            m_media_by_inode.erase(it);
            return;
        }
    }
}

void FileIndex::commit(Changes& changes)
{
    // Runs first, so only files whose media could not be taken over are read.
    take_over_media_of_moved_files(changes);
    if (!changes.extractions.empty()) {
        MediaModule const* module = media_module();
        std::vector<MediaAttributes> results(changes.extractions.size());
        std::atomic<size_t> next { 0 };
        // The option, or else the hardware concurrency (at least 1), capped at the number of
        // files: 8 cores and 3 files give 3 threads, the calling thread among them.
        unsigned threads = m_options.extraction_threads ? m_options.extraction_threads
                                                        : std::max(1u, std::thread::hardware_concurrency());
        threads = unsigned(std::min<size_t>(threads, changes.extractions.size()));
        auto work = [&] {
            // fetch_add hands out each index once, so each slot of results is written by one
            // thread.
            for (size_t i; (i = next.fetch_add(1)) < changes.extractions.size();)
                results[i] = module ? module->extract_media(changes.extractions[i].path, *changes.extractions[i].type)
                                    : MediaAttributes();
        };
        std::vector<std::thread> pool;
        for (unsigned i = 1; i < threads; ++i)
            pool.emplace_back(work);
        work();
        for (auto& thread : pool)
            thread.join();
        for (size_t i = 0; i < results.size(); ++i) {
            auto const& extraction = changes.extractions[i];
            // Keeps the earlier DateAdded, or else records now.
            auto media = with_date_added(std::move(results[i]), extraction.date_added);
            changes.upserts.push_back(std::make_shared<IndexedItem const>(extraction.path, extraction.stat,
                *extraction.type, media, own_attributes(extraction.path, extraction.stat)));
            // Not cached without the module, so that a run that has it reads them.
            if (module)
                changes.cache_writes.push_back({ extraction.path, IndexCache::Row { extraction.stat, media } });
        }
    }
    // An empty batch has nothing to write or announce.
    if (changes.changed.empty() && changes.scope_states.empty())
        return;
    // The cache first, so that whoever hears of the change finds it there.
    if (m_cache) {
        // Removals first: a file replaced in the same batch keeps its new row.
        for (auto const& path : changes.cache_removals)
            m_cache->remove_under(path);
        m_cache->update(changes.cache_writes, {});
    }
    {
        std::lock_guard lock(m_mutex);
        // Removals come before upserts, so a path removed and added again in one batch ends up
        // with the new item.
        for (auto const& path : changes.removed_trees) {
            if (auto it = m_items.find(path); it != m_items.end()) {
                forget_media_item(it->second);
                m_items.erase(it);
            }
            auto prefix = prefix_of(path);
            auto begin = m_items.lower_bound(prefix);
            auto end = m_items.lower_bound(end_of(prefix));
            for (auto it = begin; it != end; ++it)
                forget_media_item(it->second);
            m_items.erase(begin, end);
        }
        for (auto& item : changes.upserts) {
            auto [it, added] = m_items.try_emplace(item->path(), item);
            if (!added) {
                // The replaced item's inode entry goes before the new one's is added.
                forget_media_item(it->second);
                it->second = item;
            }
            if (item->media())
                m_media_by_inode.emplace(item->stat().inode, item);
        }
        for (auto const& [scope, state] : changes.scope_states)
            m_scopes.insert_or_assign(scope, state);
        m_counters.extracted += changes.extractions.size();
        m_counters.from_cache += changes.from_cache;
        m_counters.moved += changes.moved;
        // Watch counts come from the worker's own tables, read here under the lock for counters().
        m_counters.watched_folders = m_watches.size();
        m_counters.unwatched_folders = m_unwatched.size();
    }
    // Wakes wait_until_settled callers after the lock is released.
    m_settled.notify_all();
    // Listeners are copied under their own mutex and called without it, on the worker thread, with
    // the changed paths.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_listeners_mutex);
        for (auto const& [id, listener] : m_listeners)
            listeners.push_back(listener);
    }
    for (auto const& listener : listeners)
        listener(changes.changed);
}

}
