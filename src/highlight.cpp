// Colouring the line as it is typed, from the same resolution the dispatcher runs segments by.
#include "highlight.hpp"

#include "text_rules.hpp"

namespace {

enum class paint {
    builtin,
    plugin,
    program,
    own_word,
    label,
    not_found,
    separator,
    quoted,
    suggestion
};

// Every colour the typed line is drawn in, by what it marks. Plain colours only: nothing bold or
// blinking, and bright red only for what would not be found.
constexpr std::string_view colours[] = {
    "\x1b[36m",  // builtin: a word the shell answers itself
    "\x1b[35m",  // plugin: a plug-in of the installation's cmd folder or the user's
    "\x1b[32m",  // program: a program file, a "./" program or one found on PATH
    "\x1b[34m",  // own_word: a keyword or built-in of the system's command interpreter
    "\x1b[93m",  // label
    "\x1b[91m",  // not_found: the system's command interpreter would find nothing to run
    "\x1b[96m",  // separator: "&&"
    "\x1b[33m",  // quoted: text between quotes, or from a quote to the end of its segment
    "\x1b[90m",  // suggestion: grey, after the cursor
};

std::string_view colour(paint p) {
    return colours[static_cast<int>(p)];
}

// The colour of a segment's command word, or "" to leave it plain.
std::string_view word_colour(const shell_state& s, lookup_cache& cache, const segment& seg) {
    switch (resolve_command(s, seg, &cache)) {
        case command_kind::blank:
            return "";
        case command_kind::builtin:
            return colour(paint::builtin);
        case command_kind::label:
            return colour(paint::label);
        case command_kind::plugin_file:
        case command_kind::python_plugin:
        case command_kind::user_plugin:
        case command_kind::user_python:
            return colour(paint::plugin);
        case command_kind::program_file:
            return colour(paint::program);
        case command_kind::dot_slash:
            return colour(dot_slash_found(cache, seg.text.substr(2)) ? paint::program
                                                                     : paint::not_found);
        case command_kind::system:
            break;
    }
    switch (find_system_word(cache, seg.word)) {
        case system_word::own_word:
            return colour(paint::own_word);
        case system_word::program:
            return colour(paint::program);
        case system_word::not_found:
            return colour(paint::not_found);
        case system_word::unknown:
            break;
    }
    return "";
}

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

// Quoted stretches of a segment: from a quote to the next of the same kind, or to the segment's
// end when it stays open (the next segment starts afresh, since "&&" splits even inside quotes).
void add_quotes(std::string_view seg, std::size_t offset, std::vector<colour_span>& out) {
    for (std::size_t i = 0; i < seg.size(); ++i) {
        if (!is_quote(seg[i])) continue;
        std::size_t close = seg.find(seg[i], i + 1);
        std::size_t end = close == std::string_view::npos ? seg.size() : close + 1;
        out.push_back({offset + i, offset + end, std::string(colour(paint::quoted))});
        i = end - 1;
    }
}

}  // namespace

const std::string_view suggestion_colour = colour(paint::suggestion);

std::vector<colour_span> colour_line(const shell_state& s, lookup_cache& cache,
                                     std::string_view line) {
    std::vector<colour_span> out;
    each_segment(line, [&](std::string_view text) {
        std::size_t offset = static_cast<std::size_t>(text.data() - line.data());
        segment seg = make_segment(text);
        std::string_view sgr = word_colour(s, cache, seg);
        // A word holding a quote is coloured as quoted text instead.
        if (!sgr.empty() && seg.word.find_first_of("\"'") == std::string_view::npos) {
            std::size_t begin = offset + static_cast<std::size_t>(seg.word.data() - text.data());
            out.push_back({begin, begin + seg.word.size(), std::string(sgr)});
        }
        add_quotes(text, offset, out);
        std::size_t end = offset + text.size();
        if (end < line.size()) out.push_back({end, end + 2, std::string(colour(paint::separator))});
        return true;
    });
    return out;
}
