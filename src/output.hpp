// Printing to the buffered standard output.
#pragma once

#include <string>
#include <string_view>

void print(std::string_view text);
void print_line(std::string_view text);
// A line in red, with every attribute reset after it.
void print_red_line(std::string_view text);
// A message about a path: the path, then the message, on one line.
void print_after(std::string_view path, std::string_view message);
// The prompt, with no line break; standard output is flushed either way, since input follows.
void print_prompt(std::string_view prompt, bool on_stderr);
// The window title sequence, flushed at once so the title changes now.
void send_title(std::string_view title);
// The shell's own fault line about a file: "duet: PATH: reason".
std::string fault_line(std::string_view path, std::string_view reason);
// A line on standard error (a file that cannot be read), after what is already printed.
void print_fault(std::string_view text);
void flush_output();
// Notes that `color` changed the terminal's colours, so that the end of the process resets them.
void note_colours_changed();
// Flushes standard output at the end of the process, after the colours' reset (ESC[0m) when
// `color` changed them and standard output is a terminal.
void finish_output();
// Makes standard output fully buffered; it is flushed before input, children and exit.
void buffer_output();
