// Printing to the buffered standard output.
#include "output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Standard output's write errors: the reason of the last one (0 once a write went through again),
// whether it stopped the command now running, whether its line has been printed, and whether
// any write failed at all, which makes the shell's own status 1 at the end.
int failure = 0;
bool stopped = false;
bool reported = false;
bool failed = false;
bool written = false;  // bytes went into the buffer since the last flush

// A reader that went away ends the shell quietly, as the signal would have; any other failure
// is said once, and stops the command that was writing.
void note_failure(int reason) {
    std::clearerr(stdout);
    if (reason == EPIPE) {
        std::fflush(stderr);
        std::_Exit(1);
    }
    failure = reason ? reason : EIO;
    stopped = failed = true;
    written = false;  // what was written is lost with the error
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "duet: write error: %s\n", std::strerror(failure));
    std::fflush(stderr);
}

}  // namespace

void print(std::string_view text) {
    if (stopped || text.empty()) return;
    written = true;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_failure(errno);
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
    if (!on_stderr) return;
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    std::fflush(stderr);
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
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void flush_output() {
    if (std::fflush(stdout) != 0) {
        note_failure(errno);
    } else if (written) {  // output works again: a later failure is news
        failure = 0;
        reported = false;
    }
    written = false;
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
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}
