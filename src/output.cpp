// Printing to the buffered standard output.
#include "output.hpp"

#include <cstdio>

#include "platform.hpp"

namespace {
bool colours_changed = false;
}

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void print_line(std::string_view text) {
    print(text);
    std::fputc('\n', stdout);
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
    std::fflush(stdout);
}

void buffer_output() {
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void note_colours_changed() {
    colours_changed = true;
}

void finish_output() {
    if (colours_changed && platform::stdout_is_terminal()) print("\x1b[0m");
    flush_output();
}
