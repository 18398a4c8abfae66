// Shared set-up of the fuzz targets: the sandbox, the loaded shell and the per-input time limit.
#include "harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config.hpp"
#include "output.hpp"
#include "platform/platform.hpp"
#include "recorder.hpp"
#include "runner.hpp"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// Long enough for any ordinary input, short enough to keep thousands of runs a second.
constexpr long limit_ns = 20 * 1000 * 1000;

void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz set-up: %s\n", what.c_str());
    std::abort();
}

// Closes the extra descriptor only when it is not `fd` itself: if `fd` was closed beforehand, open
// may return that very number, and closing it would undo the redirection.
void point_at_null(int fd, int flags) {
    int null = open("/dev/null", flags);
    if (null < 0 || dup2(null, fd) < 0) fail("cannot open /dev/null");
    if (null != fd) close(null);
}

// Kept here because an exit handler takes no arguments; filled before the handler is registered.
std::string root_to_remove;

// The error code overload keeps a failed removal from throwing during exit.
void remove_sandbox() {
    std::error_code ec;
    fs::remove_all(root_to_remove, ec);
}

sandbox make_sandbox() {
    // A memory file system where there is one: every input writes a file or two.
    std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    pattern += "/duet-fuzz-XXXXXX";
    // mkdtemp replaces the six X in place, so `pattern` holds the real folder name from here on.
    if (!mkdtemp(pattern.data())) fail("mkdtemp failed");
    sandbox box;
    box.root = pattern;
    box.main = box.root + "/in st'all $x";
    box.work = box.root + "/w C:\\ $user$ $path$";
    fs::copy(DUET_INSTALL_DIR, box.main, fs::copy_options::recursive);
    fs::copy(DUET_FIXTURES_DIR "/scripts", box.work, fs::copy_options::recursive);
    root_to_remove = box.root;
    std::atexit(remove_sandbox);

    point_at_null(0, O_RDONLY);
    point_at_null(1, O_WRONLY);
    buffer_output();
    setenv("LANG", "C", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return box;
}

timer_t interrupt_timer;

// Installed at the first input, after the fuzzer has set its own signal handlers.
void start_interrupts() {
    // Comes before the timer exists: each expiry raises SIGINT, whose default action would end the
    // process.
    platform::catch_interrupts(true);
    struct sigevent ev = {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGINT;
    if (timer_create(CLOCK_MONOTONIC, &ev, &interrupt_timer) != 0) fail("timer_create failed");
}

// Fires once, as the repeat interval stays zero; an `ns` of 0 disarms the timer. Only the
// nanosecond field is set, so `ns` must stay below 1,000,000,000; the limit of 20,000,000 is 20
// ms.
void arm_interrupt(long ns) {
    struct itimerspec when = {};
    when.it_value.tv_nsec = ns;
    timer_settime(interrupt_timer, 0, &when, nullptr);
}

}  // namespace

const sandbox& the_sandbox() {
    static const sandbox box = make_sandbox();
    return box;
}

const shell_state& loaded_shell() {
    // Loaded on first use and then shared as const; targets work on a copy, so what one input
    // changes in it does not reach the next.
    static const shell_state loaded = [] {
        shell_state s;
        s.main = the_sandbox().main;
        std::string err;
        if (!load_config(s, err) || !load_user_name(s, err)) fail(err);
        s.os_name = platform::system_name() + platform::system_release();
        s.prompt_load = s.main + "/cmd/zsh.rc";
        fs::path fuzzer_dir = fs::current_path();
        fs::current_path(the_sandbox().work);
        if (!render_prompt(s, err)) fail(err);
        fs::current_path(fuzzer_dir);
        return s;
    }();
    return loaded;
}

void run_input(const std::function<void()>& body) {
    static bool started = false;
    if (!started) {
        start_interrupts();
        started = true;
    }
    // The fuzzer reads and writes its corpus by relative paths between inputs.
    fs::path fuzzer_dir = fs::current_path();
    fs::current_path(the_sandbox().work);
    recorded_commands().clear();
    platform::clear_interrupt();
    arm_interrupt(limit_ns);
    // Only the exit request is caught; another exception leaves this function and skips the
    // clean-up below.
    try {
        body();
    } catch (const exit_request&) {
    }
    // Disarmed first, then cleared: in the other order the timer could fire in between and leave
    // an interrupt pending.
    arm_interrupt(0);
    platform::clear_interrupt();
    flush_output();
    fs::current_path(fuzzer_dir);
}

std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    // A view of the fuzzer's own bytes, not a copy, so it must not outlive them.
    return {reinterpret_cast<const char*>(data), size};
}

void write_file(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) fail("cannot write " + path);
}

// A file that cannot be opened gives an empty string, not a failure.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz
