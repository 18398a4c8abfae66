// What the words of a line are while it is typed: the segment's kind, the command word the
// system's interpreter would take, and the names the cmd and PATH folders offer, from listings
// made once per prompt.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "prompt/folder_listings.hpp"
#include "prompt/interpreter.hpp"
#include "resolution.hpp"
#include "shell_state.hpp"

// What the system's command interpreter makes of the command word it is given.
enum class system_word {
    own_word,   // a keyword or built-in of the interpreter itself
    program,    // a program it finds (on PATH or by its path)
    not_found,  // nothing it could start
    unknown,    // the word holds characters the interpreter reads specially, or a folder it
                // would search was not listed in time: nothing is guessed
};

// The file system as seen once per prompt: the `cmd` folder and the PATH folders listed once
// (on threads of their own, waited for within the prompt's budget), and every other path asked
// about once. Made fresh for each prompt, so a key never waits on the file system for a question
// an earlier key already asked.
struct lookup_cache {
    explicit lookup_cache(std::chrono::microseconds allowed = std::chrono::milliseconds(50))
        : allowance(allowed), budget{allowed} {}
    interpreter sh = system_interpreter();                 // whose own words the command words are
    lookup_clock::time_point since = lookup_clock::now();  // listings older than this are stale
    // What the colours of a prompt, and each Tab, may wait on listings in all.
    std::chrono::microseconds allowance;
    wait_budget budget;         // what the prompt's colours may still wait
    listing_ptr cmd, user_cmd;  // the entries of the installation's cmd folder and the user's
    bool cmd_fresh = false, user_cmd_fresh = false;
    bool path_split = false;
    std::vector<std::string> path_dirs;      // the PATH folders, absolute
    std::vector<listing_ptr> path_listings;  // their entries; nullptr when not listed in time
    std::vector<bool> path_fresh;            // listed for this prompt
    std::unordered_map<std::string, bool> answers;  // path or word -> the answer given before
    // Answers given without a listing that was not ready in time: they may change at a later key,
    // so what was worked out from them is not kept.
    int unsure = 0;
};

// The kind of a segment as the dispatcher would find it, answered from the cache.
command_kind resolve_at_prompt(const shell_state& s, const segment& seg, lookup_cache& cache);

// How the system's command interpreter would take `word` as the first word of its text.
system_word find_system_word(lookup_cache& cache, std::string_view word);

// Whether the program text of a "./" segment names something in the current folder.
bool dot_slash_found(lookup_cache& cache, std::string_view program);

// Whether `path` is there, asked once per cache.
bool exists_once(lookup_cache& cache, const std::string& path);

// The PATH folders and their listings as far as they are ready (see `lookup_cache`).
void list_path(lookup_cache& cache);
// The listing with folder flags of the installation's cmd folder or the `user`'s own; nullptr
// when not ready in time.
listing_ptr cmd_listing(const shell_state& s, lookup_cache& cache, bool user);
// A file the interpreter can start: on POSIX a regular file with an execute bit, on Windows any
// file.
bool startable(const std::string& path);
// The extensions the command processor tries after a bare name, in lower case ("" first).
std::vector<std::string> program_extensions();
// An absolute form of a folder path, for the listings, which outlive a change of folder.
std::string absolute_folder(std::string_view dir);
