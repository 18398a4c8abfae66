// The line editor of the interactive prompt, the same on POSIX terminals and the Windows console:
// a library of its own that knows keys, the line, its history, drawing and the terminal. The
// shell that uses it tells it the rest through `editor_hooks`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/history.hpp"
#include "editor/line_render.hpp"
#include "editor/match_list.hpp"
#include "platform/platform.hpp"

// The editor's own texts, in the shell's language.
struct editor_texts {
    std::string search = "search: ";  // before what Ctrl+R looks for
    std::string more = "--more--";    // below a screen of matches that has more after it
    std::string failed = "failed ";   // before `search` when nothing holds what is looked for
};

// Bytes for terminals that follow prompts and commands (jumping from prompt to prompt, selecting
// a command's output), sent only where the editor draws, never on a plain row, and never part of
// the drawing: `prompt` before the prompt, `typing` where typing starts, `entered` once Enter has
// handed the line over. An empty one is not sent.
struct prompt_marks {
    std::string prompt, typing, entered;
};

// What the shell tells the editor while one line is read.
struct editor_hooks {
    // Colours for stretches of the line, sorted and not overlapping; text outside them keeps the
    // colours in effect.
    std::function<std::vector<colour_span>(std::string_view line)> colour;
    // What Tab does with the line up to the cursor.
    std::function<completion(std::string_view before)> complete;
    // Where the last word of a line begins and ends, as the shell reads words (Alt+. takes it);
    // without it the line is split at blanks outside quotes.
    std::function<std::pair<std::size_t, std::size_t>(std::string_view line)> last_word;
    // Whether an entered line goes into the history.
    std::function<bool(std::string_view line)> keep;
    // Whether a history entry may be suggested now; when not, the next older one that matches is.
    std::function<bool(std::string_view entry)> suggestable;
    // The colour a suggestion from the history is drawn in after the cursor.
    std::string suggestion_sgr = "\x1b[90m";
    // The colours in effect before the prompt (what the user chose with `color`): the line goes
    // back to them after a coloured word, and leaves them for the next command's output.
    std::string colours;
    editor_texts texts;
    prompt_marks marks;
};

// The editor's own state record: the history, the lines of a paste still to run, the kill text.
// It lives as long as the program that reads lines with it.
struct line_editor;

// An editor whose history file complaints go to `report` (the path and the system's reason).
line_editor* new_line_editor(std::function<void(std::string_view, std::string_view)> report);

// Shows the prompt and reads one line with editing, history and completion. `available` is false
// when the terminal cannot be edited on (standard error elsewhere, echo off, modes that cannot
// be read); the caller then reads a plain line. Lines pasted together come back one per call,
// each shown after the prompt as if typed.
read_status edit_line(line_editor& e, const editor_hooks& hooks, const std::string& prompt,
                      std::string& line, bool& available);

// An interrupt abandons the lines of a paste that have not run yet.
void drop_pasted_lines(line_editor& e);

// Whether the line last read went out with the `entered` mark, so the terminal awaits the end
// of its command.
bool line_marked(const line_editor& e);

// The history of entered lines, newest last, shared with other programs through its file.
history& editor_history(line_editor& e);
