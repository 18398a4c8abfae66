// The shell's side of the line editor: what it tells the editor while a line is typed.
#include "prompt/prompt_hooks.hpp"

#include "editor/line_editor.hpp"
#include "output.hpp"
#include "platform/platform.hpp"
#include "prompt/completion.hpp"
#include "prompt/highlight.hpp"
#include "prompt/lookup.hpp"
#include "prompt/terminal_marks.hpp"
#include "text_rules.hpp"

namespace {

// The colours `color` set, which the typed line and the next command's output keep; a slot that
// holds no colour sends none.
std::string colours_in_effect(const shell_state& s) {
    if (!colours_were_changed()) return "";
    std::string out;
    for (const std::string* slot : {&s.back, &s.fore})
        if (slot->starts_with("\x1b[")) out += *slot;
    return out;
}

line_editor& editor_of(shell_state& s) {
    if (!s.editor)
        s.editor = new_line_editor([](std::string_view path, std::string_view reason) {
            print_fault(fault_line(path, reason));
        });
    return *s.editor;
}

// Whether an entry of the history would still do what it did: a `cd` or `chdir` to a folder that
// is gone is not offered again.
bool still_runs(lookup_cache& cache, std::string_view entry) {
    segment seg = make_segment(trim_left(entry).substr(0, trim_left(entry).find("&&")));
    if (seg.word != "cd" && seg.word != "chdir") return true;
    std::string folder = plain_argument(seg.rest);
    if (folder.empty()) return true;
    auto [it, fresh] = cache.answers.try_emplace("d:" + folder, false);
    if (fresh) it->second = platform::is_directory(folder);
    return it->second;
}

// Where the last word of a line stands as Tab would read it at the line's end (a one-path
// built-in's argument is its whole rest); blanks and a "&&" at the end are left out.
std::pair<std::size_t, std::size_t> last_typed_word(std::string_view line) {
    for (line = trim_right(line); line.ends_with("&&"); line = trim_right(line))
        line.remove_suffix(2);
    return {word_before_cursor(line).start, line.size()};
}

}  // namespace

read_status edit_prompt_line(shell_state& s, const std::string& prompt, std::string& line,
                             bool& editing) {
    flush_output();
    // The file system as this prompt has seen it, so each key colours without asking it again.
    lookup_cache lookups;
    segment_colours coloured;
    editor_hooks hooks;
    hooks.colour = [&](std::string_view text) { return colour_line(s, lookups, text, &coloured); };
    hooks.complete = [&](std::string_view before) { return complete(s, lookups, before); };
    hooks.last_word = last_typed_word;
    hooks.suggestable = [&](std::string_view entry) { return still_runs(lookups, entry); };
    // A line typed with a leading blank stays out of the history, for what should not be kept.
    hooks.keep = [](std::string_view text) { return !white_at(text, 0); };
    hooks.suggestion_sgr = suggestion_colour;
    hooks.colours = colours_in_effect(s);
    const messages& m = s.data.message;
    hooks.texts = {m.search, m.more, m.failed_search};
    hooks.marks = marks_for_prompt();
    return edit_line(editor_of(s), hooks, prompt, line, editing);
}

void drop_pasted_lines(shell_state& s) {
    if (s.editor) drop_pasted_lines(*s.editor);
}
