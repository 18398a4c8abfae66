// The small platform layer: everything that differs between POSIX systems and Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How reading one input line ended.
enum class read_status {
    line,          // a line was read (without its line break)
    interrupted,   // Ctrl+C while waiting or editing
    end_of_input,  // Ctrl+D at a terminal: counted like an interrupt
    closed,        // input is gone for good (a pipe or file at its end, a hang-up, a read error)
    too_long,      // a line longer than max_text, read to its end and dropped
};

namespace platform {

// The shell's buffered output, which lives above this layer: written out before a child starts
// or a key is read, and at the end of the process, where `finish` turns the status into the one
// to end with. Until they are set nothing is buffered, and both do nothing.
struct output_hooks {
    void (*flush)() = nullptr;
    int (*finish)(int status) = nullptr;
};
void set_output_hooks(output_hooks hooks);
// Writes out the shell's buffered output (the hooks above).
void flush_shell_output();
// The status the process ends with, after the last of the shell's output.
int finish_shell_output(int status);
// A line of the shell's own on standard error, after everything already printed.
void write_fault(std::string_view line);

bool windows();
std::string system_name();
std::string system_release();
// The user's locale name as the system reports it (the environment first on POSIX).
std::string locale_name();
std::string login_name();
// An environment variable in UTF-8 (Windows keeps the environment in UTF-16); false when unset.
bool environment(const char* name, std::string& value);
// The process's arguments in UTF-8, the program's name first (Windows gives `main` its own code
// page).
std::vector<std::string> arguments(int argc, char** argv);
// Absolute folder of the running executable, "" when it cannot be found.
std::string executable_dir();

bool exists(const std::string& path);
bool is_directory(const std::string& path);
// Reads a whole file as bytes; on failure `err` gets the system's reason, or one of the two
// below: only a regular file of at most `max_text` bytes is read, and opening it never waits.
bool read_file(const std::string& path, std::string& text, std::string& err);
inline constexpr const char* not_regular = "not a regular file";
inline constexpr const char* too_large = "larger than 64 MiB";
// Opens a regular file for reading, without waiting and closed in every child: its descriptor,
// or -1 with the system's reason or `not_regular` in `err`; `size` gets its size in bytes.
int open_regular(const std::string& path, std::string& err, long long* size = nullptr);
void close_file(int fd);
// Writes a temporary file beside `path` and renames it over `path`, so a failure leaves it whole.
// The temporary file gets a name no one can guess and is created new, so nothing planted in the
// folder is followed or overwritten. A symbolic link at `path` stays and the file it leads to is
// replaced, as long as the link belongs to this user or to the system; the replacement keeps the
// file's mode and group, and its owner where the system administrator writes a user's file. A
// `private_file` can be read and written by its owner alone.
bool replace_file(const std::string& path, std::string_view text, std::string& err,
                  bool private_file = false);
inline constexpr const char* not_owned = "owned by another user";
inline constexpr const char* not_followed = "a symbolic link, so not followed";
// Writes `text` to a new file in the system's folder for temporary files, under a name no one
// can guess (ending in `suffix`) that only this user may read or write, and closes it. `path`
// gets its name, or on failure the folder, with the reason in `err`.
bool write_temporary(std::string_view text, std::string_view suffix, std::string& path,
                     std::string& err);
// Removes a file; false when it could not be removed.
bool remove_file(const std::string& path);

// A file that every running shell of the user shares, such as the history. Each step opens it,
// takes its advisory lock (shared to read, exclusive to write) and closes both at its end. Opening
// never waits on a FIFO and refuses what is no regular file or belongs to another user (so the
// system administrator leaves a user's history alone). On POSIX systems no link is followed below
// the home folder, each folder on the way must be this user's or the system's, and the file's own
// folder this user's; a file or folder that others may read is made its owner's alone.
class shared_file {
  public:
    shared_file() = default;
    ~shared_file() { close_handle(); }
    shared_file(const shared_file&) = delete;
    shared_file& operator=(const shared_file&) = delete;
    // False with the reason in `err`, or with `err` empty when the file does not exist and is not
    // to be made (`write` makes it and its folders). A lock that stays taken for long leaves the
    // file opened without it.
    bool open(const std::string& path, bool write, std::string& err);
    bool locked() const { return locked_; }
    // Which file it is: another once a shell has rewritten it.
    std::uint64_t id() const;
    long long size() const;
    // Up to `most` bytes from `offset` into `into`; `got` says how many came.
    bool read(std::size_t offset, char* into, std::size_t most, std::size_t& got, std::string& err);
    // Adds `text` at the end in one write. A write that falls short is completed or taken back,
    // so the file never keeps part of it.
    bool append(std::string_view text, std::string& err);
    // Replaces the whole file while the lock is held.
    bool rewrite(std::string_view text, std::string& err);

  private:
    void close_handle();
    std::string path_, name_;
    std::intptr_t handle_ = -1;
    std::intptr_t folder_ = -1;  // its folder, opened once for the step (POSIX systems)
    bool locked_ = false;
};

// The history file: $XDG_STATE_HOME/duet/history, else ~/.local/state/duet/history; on Windows
// %LOCALAPPDATA%\duet\history. "" when no such folder is known.
std::string history_path();

// The user's own folder beside the installation's files: $XDG_CONFIG_HOME/duet, else
// ~/.config/duet; on Windows %APPDATA%\duet. "" when no such folder is known. Nothing is looked
// at on disk. `top` gets the highest folder looked at with it: the home folder, or "/" for a
// folder under XDG_CONFIG_HOME.
std::string user_dir(std::string& top);
struct own_place {
    std::string dir, top;  // the user's folder, and the highest folder looked at with it
};
// One look at a path in the user's own folder `place`, wanted as a `folder` or as a file. False
// when nothing is there; otherwise `fault` is empty when it may be used, or says why not, and
// `at` which path is at fault: the wrong kind, a folder that cannot be read, or (on POSIX
// systems) one that another user could change, so making it run anything as this one: the path
// itself, a folder above it up to `place.top` (one with the sticky bit above the user's folder
// aside) or what a link on the way leads to, owned by someone but this user or root, or writable
// by everyone or by a group that another account has.
bool look_at_own(const std::string& path, bool folder, const own_place& place, std::string& at,
                 std::string& fault);
inline constexpr const char* not_folder = "not a folder";
inline constexpr const char* loose = "writable by others, so not used";

bool current_dir(std::string& dir);
// On failure `err` gets the system's reason.
bool change_dir(const std::string& path, std::string& err);
// Root folder that `cd` without an argument goes to.
std::string root_dir();

// Gets each entry's name and whether it is a folder itself (a link to one is not); returns false
// to stop the listing.
using entry_fn = std::function<bool(std::string_view name, bool folder)>;
// Streams the entries of a folder but "." and ".." in the order the file system keeps them;
// `kinds` asks for the folder flag (false when not asked). On failure `err` gets the system's
// reason; entries already given stay given.
bool list_dir(const std::string& path, bool kinds, const entry_fn& each, std::string& err);

// Hands a text to the system's command interpreter; the raw status, or -1 when no child starts.
// A text too long for the system to start leaves its status and this line on standard error.
int run_system(const std::string& command);
inline constexpr const char* too_long_command = "duet: command too long for the system interpreter";
// One word for the command interpreter, whatever the path holds.
std::string quote_word(std::string_view word);
// What starts a program from the current folder ("./" on POSIX, nothing on Windows).
std::string_view program_prefix();
std::string_view clear_command();
std::string_view line_break();
bool is_absolute(std::string_view path);

bool stdin_is_terminal();
bool stdout_is_terminal();
bool stderr_is_terminal();
// Whether the terminal on standard input shows what is typed (its echo is on).
bool terminal_echoes();
// Console set-up at start: UTF-8 and colour sequences on Windows, nothing elsewhere. What it
// changes is given back when the process ends.
void console_setup();
// Writes to standard output (1) or standard error (2) in full; false on a write error. A Windows
// console gets the UTF-8 as text; pipes and files get the bytes.
bool write_output(int fd, std::string_view bytes);
// Reads one key press at the terminal without Enter and echo: one whole character, or "" for a
// key that gives none (arrows, function keys); the terminal's modes are restored afterwards.
std::string read_key();
// Reads one line from standard input in the terminal's own line mode, without its line break.
read_status read_line(std::string& line);
// One byte of standard input, read unbuffered so that line reading, `pause` and children share
// one position in it; false at its end, on an error or an interrupt (also one that came before
// it began to wait). The line editor reads its keys through it as well.
bool read_byte(char& c);

// The terminal while the line editor reads a line. Its modes are read each time the editor starts
// on a line, so settings a command left (`stty erase ^H`) are kept, unless the last child was
// killed by a signal: then the modes of the prompt before are put back. Outside editor mode,
// every child and the end of the process get the modes of the last prompt.
enum class terminal_event { input, interrupt, resize, resumed, closed, timeout };
// At each prompt, before anything looks at the modes: those of the prompt before are put back
// when the last child was killed by a signal.
void settle_terminal_modes();
// Switches to the editor's mode (keys one at a time, no echo, no signals from keys) and back to
// the modes found. While on, SIGTERM and SIGHUP give the terminal back (with `leave` written to
// it) before the process ends, and a stop gives it back until the shell continues. False when
// the terminal cannot be switched.
bool editor_mode(bool on, std::string_view leave = {});
// Waits up to `timeout_ms` (-1: for ever) and appends input to `keys`, at most `most` bytes of
// what has come (a paste is read in blocks; keys one at a time, so what is typed ahead of a
// command stays for it); or tells what came instead: Ctrl+C from outside, a new window size, a
// continue after a stop (editor mode is then back on), the end of the terminal.
terminal_event read_keys(std::string& keys, int timeout_ms, std::size_t most = 1);
// Whether the terminal takes cursor movement (not TERM=dumb or unknown; on Windows, a console
// that interprets control sequences).
bool terminal_moves_cursor();
// Whether the terminal may be sent the marks of prompts and commands (OSC 133) and of the folder:
// not the Linux console (TERM=linux), which older kernels show as text.
bool terminal_takes_marks();
// The machine's name, as a file URL names the host ("" when the system gives none).
std::string host_name();
// Whether more input waits to be read, so a redraw can wait until it is handled.
bool input_pending();
// The terminal's width in columns (80 when it does not say).
int terminal_columns();
// The terminal's height in rows (24 when it does not say).
int terminal_rows();
// Writes to the terminal the prompt is on, at once.
void write_terminal(std::string_view text);

// Keyboard interrupts: while caught they only raise a flag that the shell polls.
void catch_interrupts(bool on);
bool interrupted();
void clear_interrupt();

// The shell is interactive from here to the end: Ctrl+\ (SIGQUIT) is ignored, as an interactive
// shell does, and every child gets it back as the shell found it; the programs it starts get
// SIGTSTP, SIGTTIN and SIGTTOU at their defaults even when the shell found them ignored.
void become_interactive();

// Keyboard interrupts held back from this thread while `on`; threads started meanwhile inherit
// that, so a library's own threads never take an interrupt meant for the shell.
void hold_interrupts(bool on);

// Runs `job` on a thread of its own that takes none of the process's signals, so they keep
// reaching the thread that waits for keys; false when no thread can be started.
bool start_thread(std::function<void()> job);

// The names of the environment's variables.
std::vector<std::string> environment_names();

// Points standard error at nowhere and returns what restores it, so a library's chatter while it
// starts stays off the terminal.
int mute_stderr();
void restore_stderr(int saved);

// Shared libraries loaded at run time: nullptr with the system's reason in `err` on failure.
void* open_library(const std::string& name, std::string& err);
void* library_symbol(void* library, const char* name);
// File names of the SDL2, libsndfile and libmpg123 shared libraries the audio player opens (not
// on Windows, which plays sounds through its own media interfaces).
std::string sdl_library();
std::string sndfile_library();
std::string mpg123_library();

// Whether a child's raw status says a keyboard interrupt ended it.
bool ended_by_interrupt(int status);
// The exit code a child's raw status stands for (128 + the signal that killed it on POSIX
// systems), or -1 when no child started.
int exit_code(int status);
// Acts as a keyboard interrupt that reached the shell: the flag while interrupts are caught,
// otherwise the end of the process the platform's default way.
void interrupt_shell();

// Flushes standard output and ends the process at once, with status 1 after a write error.
[[noreturn]] void exit_now(int status);

}  // namespace platform
