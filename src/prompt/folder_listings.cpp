// Folder listings on threads of their own: a queue of folders, a few threads that list them, and
// the newest listing of each folder, kept for the life of the process.
#include "prompt/folder_listings.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/platform.hpp"
#include "platform/utf8_path.hpp"
#include "text/utf8.hpp"

namespace fs = std::filesystem;

namespace {

// Threads listing at once: a folder that hangs holds one, and the others go on.
constexpr int max_workers = 4;
// Folders kept; beyond this, the one asked about longest ago is forgotten.
constexpr std::size_t max_folders = 256;

struct slot {
    listing_ptr done;                    // the newest finished listing
    lookup_clock::time_point done_from;  // when it began
    bool running = false;                // a listing is queued or under way
    lookup_clock::time_point asked;      // when the running one was asked for
    lookup_clock::time_point used;       // when it was last asked for
};

struct store {
    std::mutex m;
    std::condition_variable changed;
    std::map<std::string, slot> slots;  // by kind ('k' with folder flags, 'n' without) and path
    std::deque<std::string> queue;
    int workers = 0;
};

// The one store, made on first use and never destroyed: a thread may still be listing a hung
// folder when the shell ends.
store& listings() {
    static store* s = new store;
    return *s;
}

void forget_oldest(store& s) {
    if (s.slots.size() <= max_folders) return;
    auto oldest = s.slots.end();
    for (auto it = s.slots.begin(); it != s.slots.end(); ++it)
        if (!it->second.running &&
            (oldest == s.slots.end() || it->second.used < oldest->second.used))
            oldest = it;
    if (oldest != s.slots.end()) s.slots.erase(oldest);
}

// Lists queued folders until none is left.
void work(store& s, std::unique_lock<std::mutex>& lock) {
    while (!s.queue.empty()) {
        std::string key = std::move(s.queue.front());
        s.queue.pop_front();
        lock.unlock();
        lookup_clock::time_point from = lookup_clock::now();
        listing_ptr got = list_folder(key.substr(1), key[0] == 'k');
        lock.lock();
        slot& sl = s.slots[key];
        sl.done = std::move(got);
        sl.done_from = from;
        sl.running = false;
        s.changed.notify_all();
    }
}

void request_locked(store& s, std::unique_lock<std::mutex>& lock, const std::string& key,
                    lookup_clock::time_point since) {
    slot& sl = s.slots[key];
    sl.used = lookup_clock::now();
    // One listing of a folder at a time: a hung folder is not asked again until it answers.
    if ((sl.done && sl.done_from >= since) || sl.running) return;
    sl.running = true;
    sl.asked = sl.used;
    s.queue.push_back(key);
    forget_oldest(s);
    if (s.workers >= max_workers) return;
    ++s.workers;
    bool started = platform::start_thread([&s] {
        std::unique_lock<std::mutex> mine(s.m);
        work(s, mine);
        --s.workers;
    });
    if (started) return;
    // No thread to be had: the folders are listed here and now, as they were before threads.
    --s.workers;
    work(s, lock);
}

std::string key_of(const std::string& path, bool kinds) {
    return (kinds ? "k" : "n") + path;
}

}  // namespace

listing_ptr list_folder(const std::string& path, bool kinds) {
    auto out = std::make_shared<folder_listing>();
    auto add = [&](std::string name, bool folder) {
        out->names.insert(folded(name));
        out->entries.push_back({std::move(name), folder});
    };
    if (kinds) {
        // Links are followed, so a link to a folder is completed as one.
        std::error_code ec;
        fs::directory_iterator it(platform::utf8_path(path), ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code kind_ec;
            add(platform::utf8_text(it->path().filename()), it->is_directory(kind_ec));
        }
    } else {
        std::string err;  // a folder that cannot be listed holds nothing to find
        platform::list_dir(
            path, false,
            [&](std::string_view name, bool) {
                add(std::string(name), false);
                return true;
            },
            err);
    }
    return out;
}

std::string folded(std::string_view name) {
    return platform::windows() ? ascii_lower(name) : std::string(name);
}

void request_listing(const std::string& path, bool kinds, lookup_clock::time_point since) {
    store& s = listings();
    std::unique_lock<std::mutex> lock(s.m);
    request_locked(s, lock, key_of(path, kinds), since);
}

listing_ptr folder_names(const std::string& path, bool kinds, lookup_clock::time_point since,
                         wait_budget& budget, bool* fresh) {
    store& s = listings();
    std::string key = key_of(path, kinds);
    std::unique_lock<std::mutex> lock(s.m);
    lookup_clock::time_point start = lookup_clock::now(), deadline = start + budget.left;
    listing_ptr out;
    bool in_time = false;
    for (;;) {
        request_locked(s, lock, key, since);  // again, when the one running began too early
        const slot& sl = s.slots[key];
        out = sl.done;
        in_time = out && sl.done_from >= since;
        // A listing asked for before this prompt and still not done marks a slow folder: its
        // newest listing serves at once, without a wait.
        bool slow = sl.running && sl.asked < since;
        if (in_time || slow || platform::interrupted()) break;
        lookup_clock::time_point now = lookup_clock::now();
        if (now >= deadline) break;
        // Woken by each listing that ends, and now and then to see an interrupt.
        s.changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)));
    }
    using std::chrono::microseconds;
    auto waited = std::chrono::duration_cast<microseconds>(lookup_clock::now() - start);
    budget.left =
        platform::interrupted() ? microseconds(0) : std::max(microseconds(0), budget.left - waited);
    if (fresh) *fresh = in_time;
    return out;
}
