// Test support: a temporary installation with the built shell in it, and running the shell.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {

namespace fs = std::filesystem;

// What a finished run of the shell left behind.
struct result {
    std::string out;
    std::string err;
    int status = -1;    // exit status, or 128 + signal
    long peak_kib = 0;  // the largest resident size it reached, in KiB (bounded runs only)
};

// A fresh installation folder holding the built executable and a copy of install/, plus a
// fresh working folder; both are removed at the end of the test.
struct installation {
    installation();
    ~installation();
    installation(const installation&) = delete;
    installation& operator=(const installation&) = delete;

    fs::path dir;      // the installation directory (holds duet)
    fs::path work;     // the working directory runs start in
    fs::path program;  // the path runs start the shell by; "" for dir/duet

    // Writes a file below the installation directory (parents created).
    void write(const std::string& relative, const std::string& text) const;
    std::string read(const std::string& relative) const;
    // Writes a file below the working folder.
    void write_work(const std::string& relative, const std::string& text) const;

    // Runs the shell with `args`; the environment is LANG=C plus `env`; `input` is its stdin
    // (no `input` at all: standard input is closed).
    result run(const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {},
               const std::optional<std::string>& input = std::string()) const;
    // Runs the shell with its output on a pipe, reads `lines` lines and closes the pipe; the
    // shell then meets the closed pipe at its next write, as a signal or, when `pipe_ignored`
    // (as some parents leave SIGPIPE), as the error EPIPE. `status` as in `result`.
    std::string first_lines(const std::vector<std::string>& args, int lines, int& status,
                            bool pipe_ignored = false) const;
    // In a forked child: enters the working folder and replaces the process with the shell, its
    // environment LANG=C plus `env`.
    [[noreturn]] void exec(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env = {}) const;
    // Shorthand for run({"-c", line}).
    result c(const std::string& line, const std::map<std::string, std::string>& env = {}) const;
};

// Whether every shell runs under a checker such as valgrind (DUET_TEST_WRAPPER is set).
bool wrapped();

// A file system mounted over a folder for one test (Linux, as root), taken away at its end.
struct mount_point {
    fs::path dir;
    bool mounted = false;
    mount_point() = default;
    mount_point(const mount_point&) = delete;
    mount_point& operator=(const mount_point&) = delete;
    ~mount_point();
    // The folder seen through a read-only bind mount of itself.
    bool read_only(const fs::path& folder);
    // An empty memory file system of `bytes` over the folder.
    bool tmpfs(const fs::path& folder, std::uintmax_t bytes);
};

// Whether a shell can run under an address-space limit: valgrind and AddressSanitizer map far
// more than the shell uses.
bool memory_limited();

// Where a bounded run's streams go. Every bounded run has a 512 MiB address-space limit (where
// one can be set) and a timeout whose SIGALRM ends it, so a shell that grows or hangs fails.
struct bounds {
    std::string in = "/dev/null";  // standard input's path
    std::string out;               // standard output's path; "" captures it in the result
    bool close_out = false;        // standard output closed
    unsigned seconds = 60;
    unsigned open_files = 0;  // the most files it may hold open; 0 keeps the limit it inherits
};

// `in_child` runs in the child just before the shell starts.
result bounded_run(const installation& inst, const std::vector<std::string>& args,
                   const bounds& b = {}, const std::map<std::string, std::string>& vars = {},
                   const std::function<void()>& in_child = {});

// The text under `key` of the message table in the installation's config.json.
std::string message(const installation& inst, const std::string& key);
// Replaces the text under `key` of the message table in the installation's config.json.
void set_message(const installation& inst, const std::string& key, const std::string& text);

// The title sequence every run starts with, for the example installation's title.
std::string title(const std::string& text = "duet");

// The test process itself in `dir` with PATH set to `path`, until this goes out of scope.
struct working_in {
    working_in(const fs::path& dir, const std::string& path);
    ~working_in();
    working_in(const working_in&) = delete;
    working_in& operator=(const working_in&) = delete;
    fs::path old_dir;
    std::optional<std::string> old_path;
};

// An executable file (a script for /bin/sh unless it says otherwise).
void write_program(const fs::path& path, const std::string& text);

fs::path make_temp_dir(const std::string& stem);
void write_file(const fs::path& path, const std::string& text);
std::string read_file(const fs::path& path);

}  // namespace test
