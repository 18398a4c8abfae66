// Printing to the buffered standard output.
#include "output.hpp"

#include <string>

#include "platform.hpp"

namespace {

constexpr std::size_t buffer_size = 1 << 16;
std::string buffered;

}  // namespace

#include "platform.hpp"

namespace {
bool colours_changed = false;
}

void print(std::string_view text) {
    if (buffered.size() + text.size() > buffer_size) flush_output();
    if (text.size() >= buffer_size)
        platform::write_output(1, text);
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
    platform::write_output(1, buffered);
    buffered.clear();
}

void buffer_output() {
    buffered.reserve(buffer_size);
}

void note_colours_changed() {
    colours_changed = true;
}

void finish_output() {
    if (colours_changed && platform::stdout_is_terminal()) print("\x1b[0m");
    flush_output();
}
