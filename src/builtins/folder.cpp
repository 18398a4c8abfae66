// Built-in words: folder (pwd, cd and chdir, ls and dir, tree).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/builtins.hpp"
#include "output.hpp"
#include "platform/platform.hpp"

namespace {

// A folder that exists but cannot be entered or read: the path and the system's reason.
void print_failure(std::string_view path, const std::string& reason) {
    print(path);
    print(": ");
    print_line(reason);
}

// A name as it is shown: escaped at a terminal, so that it cannot act on it; bytes unchanged into
// a pipe or a file.
std::string_view shown(std::string_view name, bool terminal, std::string& escaped) {
    if (!terminal) return name;
    escaped = escape_controls(name);
    return escaped;
}

// One entry of a folder being drawn; its name lives in the folder's shared name buffer.
struct tree_entry {
    std::uint32_t offset, size;
    bool folder;
};

// The walk of one `tree`: the folder path and the connector columns of the current depth.
struct tree_walk {
    std::string path;
    std::string indent;
    bool terminal = false;  // names are escaped
    bool stopped = false;
    std::string escaped;
};

void draw_entries(tree_walk& walk);

// Draws one entry's line and, for a folder, everything under it.
void draw_entry(tree_walk& walk, std::string_view name, bool folder, bool last) {
    print(walk.indent);
    print(last ? "└── " : "├── ");
    print(shown(name, walk.terminal, walk.escaped));
    if (!folder) {
        print("\n");
        return;
    }
    std::size_t path_size = walk.path.size(), indent_size = walk.indent.size();
    if (walk.path.back() != '/') walk.path += '/';
    walk.path += name;
    walk.indent += last ? "    " : "│   ";
    draw_entries(walk);
    walk.path.resize(path_size);
    walk.indent.resize(indent_size);
}

// Ends the line that names `walk.path` and draws its entries, sorted by name in byte order.
// Links are drawn as entries and never followed, so the walk cannot loop.
void draw_entries(tree_walk& walk) {
    std::string names;
    std::vector<tree_entry> entries;
    std::string err;
    bool ok = platform::list_dir(
        walk.path, true,
        [&](std::string_view name, bool folder) {
            entries.push_back({static_cast<std::uint32_t>(names.size()),
                               static_cast<std::uint32_t>(name.size()), folder});
            names += name;
            return true;
        },
        err);
    if (!ok) {
        print(": ");
        print_line(err);
        return;
    }
    print("\n");
    auto name_of = [&](const tree_entry& e) {
        return std::string_view(names).substr(e.offset, e.size);
    };
    std::sort(entries.begin(), entries.end(),
              [&](const tree_entry& a, const tree_entry& b) { return name_of(a) < name_of(b); });
    for (std::size_t i = 0; i < entries.size() && !walk.stopped; ++i) {
        if (platform::interrupted() || output_stopped()) {
            walk.stopped = true;
            return;
        }
        draw_entry(walk, name_of(entries[i]), entries[i].folder, i + 1 == entries.size());
    }
}

}  // namespace

void builtin_pwd(shell_state& s, const segment&) {
    std::string dir;
    // A folder removed under the shell cannot be asked for its path; it still stands there.
    if (platform::current_dir(dir))
        s.last_dir = dir;
    else
        dir = s.last_dir;
    std::string escaped;
    if (!dir.empty()) print_line(shown(dir, platform::stdout_is_terminal(), escaped));
}

void builtin_cd(shell_state& s, const segment& seg) {
    std::string path = plain_argument(seg.rest);
    std::string target = path.empty() ? platform::root_dir() : path;
    if (!platform::is_directory(target)) {
        print_after(path, s.data.message.cd_error);
        return;
    }
    std::string err;
    if (!platform::change_dir(target, err)) {
        print_failure(path, err);
        return;
    }
    if (!platform::current_dir(s.last_dir)) s.last_dir.clear();
}

void builtin_ls(shell_state& s, const segment& seg) {
    std::string path = plain_argument(seg.rest);
    if (!path.empty() && !platform::exists(path)) {
        print_after(path, s.data.message.ls_error);
        return;
    }
    std::string target = path.empty() ? "." : path;
    bool terminal = platform::stdout_is_terminal();
    std::string escaped;
    // A file is a listing of one: its path.
    if (!platform::is_directory(target)) {
        print_line(shown(path, terminal, escaped));
        return;
    }
    std::string err;
    bool ok = platform::list_dir(
        target, false,
        [&](std::string_view name, bool) {
            print_line(shown(name, terminal, escaped));
            return !platform::interrupted() && !output_stopped();
        },
        err);
    if (!ok) print_failure(target, err);
}

void builtin_tree(shell_state& s, const segment& seg) {
    std::string path = plain_argument(seg.rest);
    if (!path.empty() && !platform::exists(path)) {
        print_after(path, s.data.message.ls_error);
        return;
    }
    print_line(s.data.message.tree);
    tree_walk walk;
    walk.path = path.empty() ? "." : path;
    walk.terminal = platform::stdout_is_terminal();
    print(shown(walk.path, walk.terminal, walk.escaped));
    if (platform::is_directory(walk.path))
        draw_entries(walk);
    else
        print("\n");
}
