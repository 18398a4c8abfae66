// Fuzz target: a byte stream drives the line editor as a terminal would, keys and pastes with
// resizes, interrupts and stops between them (the marks of terminal.hpp), on a recording
// terminal. The first byte chooses the terminal: one that cannot move the cursor, and whether
// standard output is the terminal too. History, suggestions and completion come from fixed
// entries and names; the screen model checks itself after every draw (DUET_SCREEN_CHECKS).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_session.hpp"
#include "editor/line_editor.hpp"
#include "terminal.hpp"

namespace {

constexpr std::string_view entries =
    "ls -la\n"
    "cd docs && ls\n"
    "echo \xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d"
    "\xf0\x9f\x91\xa7 e\xcc\x81\n"
    "git commit -m 'a message long enough to wrap on a narrow window, and further still'\n"
    "color 1e\n"
    "echo %RANDOM%\ttab\n";

const std::vector<std::string> names = {"cd",
                                        "chdir",
                                        "clear",
                                        "cls",
                                        "color",
                                        "echo",
                                        "exit",
                                        "ls",
                                        "pwd",
                                        "playsound",
                                        "tree",
                                        "title",
                                        "\xe4\xbd\xa0\xe5\xa5\xbd",
                                        "a b"};

// The words that begin like the one before the cursor, as the shell's completion answers.
completion complete(std::string_view before) {
    completion c;
    c.start = before.rfind(' ');
    c.start = c.start == std::string_view::npos ? 0 : c.start + 1;
    std::string_view word = before.substr(c.start);
    for (const std::string& n : names)
        if (n.starts_with(word)) c.listed.push_back(n);
    if (c.listed.size() == 1) {
        c.text = c.listed[0] + " ";
        c.listed.clear();
    } else if (c.listed.empty()) {
        c.note = "no match";
    }
    return c;
}

// Every word that begins with a letter of the first half of the alphabet in a colour.
std::vector<colour_span> colour(std::string_view line) {
    std::vector<colour_span> spans;
    for (std::size_t at = 0; at < line.size();) {
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        if (end > at && line[at] >= 'a' && line[at] <= 'm')
            spans.push_back({at, end, at % 2 ? "\x1b[36m" : "\x1b[1;31m"});
        at = end + 1;
    }
    return spans;
}

editor_hooks fixed_hooks() {
    editor_hooks h;
    h.colour = colour;
    h.complete = complete;
    h.keep = [](std::string_view line) { return !line.starts_with(' '); };
    h.suggestable = [](std::string_view entry) { return !entry.starts_with("cd "); };
    h.colours = "\x1b[44m";
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const editor_hooks hooks = fixed_hooks();
    auto& t = fuzz::the_terminal();
    t = {};
    t.attached = true;
    t.moves_cursor = (data[0] & 7) != 0;
    t.stdout_shown = (data[0] & 8) == 0;
    t.input = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::unique_ptr<line_editor> e(new_line_editor(nullptr));
    history& h = editor_history(*e);
    h.opened = true;  // no file: the entries live as long as the editor
    h.entries.add_lines(entries);
    const std::string prompts[] = {"> ", "\x1b[32mduet\x1b[0m \xe4\xbd\xa0 $ ", "above\nbelow> ",
                                   ""};
    // Each line read, until the input ends and the lines of a paste have all come back.
    for (std::size_t n = 0; n < 2 * size + 8; ++n) {
        std::string line;
        bool available = true;
        read_status got = edit_line(*e, hooks, prompts[n % 4], line, available);
        if (!available) __builtin_trap();
        if (got == read_status::line && line.find('\n') != std::string::npos) __builtin_trap();
        if (t.output.size() > (1 << 20)) t.output.clear();
        if (got == read_status::closed && t.input.empty() && e->queued.empty()) break;
        if (got == read_status::interrupted) drop_pasted_lines(*e);
    }
    t.attached = false;
    return 0;
}
