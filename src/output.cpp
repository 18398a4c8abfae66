// Printing to the buffered standard output.
#include "output.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.hpp"

namespace {

constexpr std::size_t buffer_size = 1 << 16;
std::string buffered, sending;

// Standard output's write errors: the reason of the last one (0 once a write went through again),
// whether it stopped the command now running, whether its line has been printed, and whether
// any write failed at all, which makes the shell's own status 1 at the end.
int failure = 0;
bool stopped = false;
bool reported = false;
bool failed = false;

// A reader that went away ends the shell quietly, as the signal would have; any other failure
// is said once, and stops the command that was writing.
void note_failure(int reason) {
    if (reason == EPIPE) platform::exit_now(1);
    failure = reason ? reason : EIO;
    stopped = failed = true;
    if (reported) return;
    reported = true;
    platform::write_output(2, std::string("duet: write error: ") + std::strerror(failure) + "\n");
}

// Hands bytes to standard output: a failure is noted, a success shows that output works again.
void send(std::string_view bytes) {
    errno = 0;
    if (!platform::write_output(1, bytes)) return note_failure(errno);
    failure = 0;
    reported = false;
}

}  // namespace

#include "platform/platform.hpp"

namespace {
bool colours_changed = false;
}

void print(std::string_view text) {
    if (stopped || text.empty()) return;
    if (buffered.size() + text.size() > buffer_size) flush_output();
    if (stopped) return;
    if (text.size() >= buffer_size)
        send(text);
    else
        buffered.append(text);
}

void print_line(std::string_view text) {
    print(text);
    print("\n");
}

void print_red_line(std::string_view text) {
    print("\x1b[31m");
    print(text);
    print("\x1b[0m\n");
}

void print_after(std::string_view path, std::string_view message) {
    print(path);
    print_line(message);
}

void print_prompt(std::string_view prompt, bool on_stderr) {
    if (!on_stderr) print(prompt);
    flush_output();
    if (on_stderr) platform::write_output(2, prompt);
}

void send_title(std::string_view title) {
    print("\x1b]2;");
    print(title);
    print("\a");
    flush_output();
}

std::string fault_line(std::string_view path, std::string_view reason) {
    std::string line = "duet: ";
    line.append(path).append(": ").append(reason);
    return line;
}

void print_fault(std::string_view text) {
    flush_output();
    std::string line(text);
    line += '\n';
    platform::write_output(2, line);
}

void flush_output() {
    if (buffered.empty()) return;
    // Taken out of the buffer first: what cannot be written is dropped with the error, and an
    // end that the error brings about finds nothing left to write.
    sending.swap(buffered);
    send(sending);
    sending.clear();
}

bool output_stopped() {
    return stopped;
}

void resume_output(bool say_again) {
    stopped = false;
    if (say_again) reported = false;
}

bool output_closed() {
    return failure == EBADF || failure == EIO;
}

int final_status(int status) {
    flush_output();
    return failed && status == 0 ? 1 : status;
}

void buffer_output() {
    buffered.reserve(buffer_size);
}

void note_colours_changed() {
    colours_changed = true;
}

bool colours_were_changed() {
    return colours_changed;
}

void finish_output() {
    if (colours_changed && platform::stdout_is_terminal()) print("\x1b[0m");
    flush_output();
}

namespace {

// The platform layer writes this buffer out before a child starts, before a key is read and at
// the end of the process.
int finish_for_exit(int status) {
    finish_output();
    return final_status(status);
}
[[maybe_unused]] const bool hooked =
    (platform::set_output_hooks({flush_output, finish_for_exit}), true);

}  // namespace
