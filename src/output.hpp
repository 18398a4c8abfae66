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
// Writes out what is buffered. A write error prints "duet: write error: <reason>" on standard
// error once (until output works again) and stops the command that is writing; a reader that
// went away (EPIPE) ends the shell at once, quietly, with status 1.
void flush_output();
// Notes that `color` changed the terminal's colours, so that the end of the process resets them.
void note_colours_changed();
bool colours_were_changed();
// Flushes standard output at the end of the process, after the colours' reset (ESC[0m) when
// `color` changed them and standard output is a terminal.
void finish_output();
// Whether a write error stopped the command now running: it prints nothing more and a folder
// walk ends.
bool output_stopped();
// Lets the next command write again after a write error stopped the last one; with
// `say_again`, for each line typed at the prompt, its own write error is said again too.
void resume_output(bool say_again = false);
// Whether the last write error says standard output is gone (closed, or its terminal hung up).
bool output_closed();
// Flushes for the end of the process: `status`, or 1 when any write to standard output failed.
int final_status(int status);
// Makes standard output fully buffered; it is flushed before input, children and exit.
void buffer_output();
