// Folder listings made on threads of their own, so that no key waits on a slow folder (a network
// mount, a sleeping disk) longer than the prompt allows; a listing that is not ready in time goes
// on meanwhile and serves the keys after it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using lookup_clock = std::chrono::steady_clock;

struct folder_listing {
    struct entry {
        std::string name;
        bool folder = false;  // a folder, or a link to one (only when kinds were asked for)
    };
    std::vector<entry> entries;             // in the order the file system keeps them
    std::unordered_set<std::string> names;  // every name, folded, for look-ups
};
using listing_ptr = std::shared_ptr<const folder_listing>;

// How long the keys may still wait on listings; an interrupt spends what is left at once.
struct wait_budget {
    std::chrono::microseconds left;
};

// A name as names compare: without case on Windows, as its file systems do.
std::string folded(std::string_view name);

// The listing of `path` made now, on this thread.
listing_ptr list_folder(const std::string& path, bool kinds);

// Starts a listing of the folder `path` (absolute) unless one begun at or after `since` is done
// or on its way; `kinds` asks which entries are folders.
void request_listing(const std::string& path, bool kinds, lookup_clock::time_point since);

// The listing of `path` begun at or after `since` (requested as above), waited for no longer
// than `budget` has left, and what was waited taken from it; a folder whose listing asked for
// before `since` is still under way is not waited for at all. When none is ready in time: the
// newest earlier listing, or nullptr when there is none; `fresh` tells which came.
listing_ptr folder_names(const std::string& path, bool kinds, lookup_clock::time_point since,
                         wait_budget& budget, bool* fresh = nullptr);
