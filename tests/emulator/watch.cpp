// Wires the emulator to the recording terminal and the screen model's watch.
#include "watch.hpp"

#include <cstdlib>

#include "editor/screen.hpp"

namespace emulator {

namespace {

watch* current = nullptr;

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

}  // namespace

editor_hooks sample_hooks() {
    editor_hooks h;
    h.colour = colour;
    h.complete = complete;
    h.keep = [](std::string_view line) { return !line.starts_with(' '); };
    h.suggestable = [](std::string_view entry) { return !entry.starts_with("cd "); };
    h.colours = "\x1b[44m";
    return h;
}

watch::watch(fuzz::recording_terminal& t) : t_(t), screen_(t.rows, t.columns) {
    current = this;
    screen_watch = [](const line_view& v, bool fresh) { current->drawn_view(v, fresh); };
    t_.reading = [this] {
        check();
        if (waiting) waiting();
    };
    t_.resized = [this] {
        take_output();
        recent_ += "<resized from";
        for (int r = 0; r < screen_.rows(); ++r) {
            row shown = screen_.screen_row(r);
            recent_ += " |" + shown.text() + (shown.wraps ? "|+" : "|");
        }
        recent_ += " cursor " + std::to_string(screen_.cursor_row()) + "," +
                   std::to_string(screen_.cursor_col()) + " to " + std::to_string(t_.columns) +
                   "x" + std::to_string(t_.rows) + ">";
        screen_.resize(t_.rows, t_.columns);
        line_.resized(screen_);
        // (A resize while a list of matches waits for a key: the drawing after the list starts
        // afresh below it.)
        resized_ = t_.writes == draw_writes_ + 1;
    };
}

watch::~watch() {
    screen_watch = nullptr;
    current = nullptr;
    t_.reading = nullptr;
    t_.resized = nullptr;
}

void watch::take_output() {
    std::string bytes = t_.output.substr(fed_);
    fed_ = t_.output.size();
    if (damage) damage(bytes);
    // The terminal's output processing (ONLCR, which the editor's modes keep) writes a line
    // feed as a carriage return and a line feed.
    std::string shown;
    for (char c : bytes) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    screen_.feed(shown);
    recent_ += bytes;
    if (recent_.size() > 4096) recent_.erase(0, recent_.size() - 4096);
}

void watch::write(std::string_view bytes) {
    t_.output.append(bytes);
    ++t_.writes;
    take_output();
}

void watch::drop_output() {
    take_output();
    t_.output.clear();
    fed_ = 0;
}

void watch::drawn_view(const line_view& v, bool fresh) {
    take_output();
    // A drawing that starts afresh after Ctrl+L, a list of matches or a new line leaves the rows
    // above it as they are now; after a resize they are the old ones re-wrapped.
    if (fresh && !resized_) line_.start(screen_);
    resized_ = false;
    last_ = drawn_from(v);
    draw_writes_ = t_.writes;
    unchecked_ = true;
}

void watch::check() {
    take_output();
    // Only when the draw's own bytes are the last written: a "--more--" waits for a key too.
    if (!unchecked_ || !t_.moves_cursor || t_.writes != draw_writes_ + 1) return;
    unchecked_ = false;
    ++checks;
    std::string fault = line_.check(screen_, last_);
    if (std::getenv("DUET_EMULATOR_TRACE")) fault += "\n";
    if (!fault.empty() && mismatch) {
        std::string shown;
        for (char c : recent_)
            shown += c == '\x1b' ? std::string("\\e")
                     : c == '\r' ? std::string("\\r")
                     : c == '\n' ? std::string("\\n")
                     : c == '\b' ? std::string("\\b")
                                 : std::string(1, c);
        mismatch(fault + "written: " + shown + "\n");
    }
    recent_.clear();
}

}  // namespace emulator
