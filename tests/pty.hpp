// Test support: the shell on a pseudo-terminal, driven like a person at the keyboard.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"

namespace test {

struct pty_options {
    std::vector<std::string> args;  // the shell's command-line arguments
    std::string stdin_file;         // standard input from this file in place of the terminal
    std::string stderr_file;        // standard error to this file in place of the terminal
    bool ignore_hangup = false;
    std::vector<int> ignored;  // signals the shell is started ignoring
    std::vector<int> blocked;  // signals the shell is started with blocked
    // The marks of prompts, commands and the folder (OSC 133 and OSC 7) stay in the output read;
    // otherwise they are taken out, as a terminal that knows them takes them.
    bool marks = false;
    bool echo = false;                       // the terminal shows what is typed (line editing)
    std::map<std::string, std::string> env;  // added to the shell's environment
    std::string stty;                        // stty settings made on the terminal before start
    std::vector<std::string> program;        // run this (from the working folder) instead
    int columns = 80;
    std::uint64_t memory_limit =
        0;  // the shell's address space in bytes (0: none), where it can be
};

// The installation's shell on a fresh 80-column terminal whose echo is off (unless asked for) and
// whose output is passed on untranslated, so the test reads exactly the bytes the shell wrote.
// Every wait has a safety timeout that records a failure; no test measures time with it.
class pty_shell {
  public:
    explicit pty_shell(const installation& inst, const pty_options& opts = {});
    ~pty_shell();
    pty_shell(const pty_shell&) = delete;
    pty_shell& operator=(const pty_shell&) = delete;

    // Types bytes at the keyboard ("\x03" is Ctrl+C, "\x04" Ctrl+D).
    void send(std::string_view bytes) const;
    // The output after the last expect up to and including `text`.
    std::string expect(std::string_view text);
    // Waits until no child runs, SIGINT is not ignored and the shell's own handler for it is in
    // place, or with `installed` false, is not.
    void await_interrupt_handler(bool installed = true) const;
    // A process of this name on the shell's terminal, or 0.
    pid_t program_pid(const std::string& name) const;
    // Waits until a program of this name runs on the shell's terminal.
    void await_program(const std::string& name) const;
    // The terminal's modes as `stty -g` gives them: at start (after `stty`) and now.
    const std::string& modes_at_start() const { return start_modes_; }
    std::string modes() const;
    pid_t pid() const { return pid_; }
    // Closes the terminal under the shell, as a closed terminal window does.
    void hang_up();
    // Waits for the shell to end; its status (128 + signal when killed), and in `rest` the
    // output after the last expect.
    int finish(std::string& rest);

  private:
    enum class got { output, nothing, end };
    got read_more(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    bool marks_ = false;
    std::string seen_;
    std::string unsorted_;  // bytes read that may be the start of a mark
    std::string slave_name_, start_modes_;
    std::size_t mark_ = 0;
};

// What the line editor writes as it starts to read a line: bracketed paste goes on. Keys typed
// before that reach the terminal's own line mode instead.
inline constexpr std::string_view editor_reading = "\x1b[?2004h";

// Keys typed at the prompt in steps; each is sent once the shell has shown `until` (by default
// the editor starting to read the next line).
struct key_step {
    std::string keys;
    std::string until = std::string(editor_reading);
};

// Types the steps into a shell that already shows its first prompt, then clears the line and
// types `exit`; the whole output after the last expect, and a failure unless the shell ends
// with status 0.
std::string type_steps(pty_shell& sh, const std::vector<key_step>& steps);

}  // namespace test
