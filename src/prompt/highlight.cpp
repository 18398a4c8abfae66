// Colouring the line as it is typed, from the same resolution the dispatcher runs segments by.
#include "prompt/highlight.hpp"

#include <algorithm>
#include <span>

#include "platform/platform.hpp"
#include "prompt/interpreter.hpp"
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
    suggestion,
    assignment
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
    "\x1b[94m",  // assignment: the NAME= of a variable set for the command after it
};

std::string_view colour(paint p) {
    return colours[static_cast<int>(p)];
}

// The colour of a word the system's command interpreter reads as a command, or "".
std::string_view system_colour(lookup_cache& cache, std::string_view word) {
    switch (find_system_word(cache, word)) {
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

// How much of `text` the colour of a word in it depends on: through the blank after the word.
// npos when the word runs to the end, where the next key may lengthen it.
std::size_t through_blank_after(std::string_view text, std::string_view word) {
    std::size_t end = static_cast<std::size_t>(word.data() - text.data()) + word.size();
    std::size_t blank = 0;
    if (end >= text.size() || !white_at(text, end, &blank)) return std::string_view::npos;
    return end + blank;
}

// What the POSIX shell reads before and as the command of a segment handed to it: assignments,
// keywords a command follows ("!", "{", "if"), and the command word, each in its colour. Returns
// how much of `text` was read: through the character that ended the last token, or npos.
std::size_t add_interpreter_words(lookup_cache& cache, std::string_view text, std::size_t offset,
                                  std::vector<colour_span>& out) {
    for (sh_token t = next_sh_token(text, 0); t.end > t.begin; t = next_sh_token(text, t.end)) {
        std::size_t read = t.end < text.size() ? t.end + 1 : std::string_view::npos;
        if (t.op) return read;
        std::string_view word = text.substr(t.begin, t.end - t.begin);
        if (std::size_t name = assignment_name(word)) {
            out.push_back(
                {offset + t.begin, offset + t.begin + name + 1, colour(paint::assignment)});
            continue;
        }
        std::string_view sgr = system_colour(cache, word);
        if (!sgr.empty()) out.push_back({offset + t.begin, offset + t.end, sgr});
        if (!own_word(cache.sh, word) || !leads_command(cache.sh, word)) return read;
    }
    return std::string_view::npos;
}

// The colours of a segment's command words: the one word `command` resolves, or for a segment
// the POSIX shell runs, the words it reads as commands. True when the POSIX shell reads the
// segment. `read` is set to how much of the text they depend on (npos: all of it). Kept out of
// line: most keys keep the words, and the code they do run stays on fewer pages.
[[gnu::noinline]] bool add_command_words(const shell_state& s, lookup_cache& cache,
                                         std::string_view text, std::size_t offset,
                                         std::vector<colour_span>& out, std::size_t& read) {
    segment seg = make_segment(text);
    std::string_view sgr;
    command_kind kind = resolve_at_prompt(s, seg, cache);
    // The kind is told by the first word and the text's first two characters ("./", ":").
    read = std::max<std::size_t>(through_blank_after(text, seg.word), 2);
    bool by_sh = !platform::windows() && kind != command_kind::builtin &&
                 kind != command_kind::label && kind != command_kind::blank;
    switch (kind) {
        case command_kind::blank:
            read = std::string_view::npos;
            return false;
        case command_kind::builtin:
            sgr = colour(paint::builtin);
            break;
        case command_kind::label:
            sgr = colour(paint::label);
            break;
        case command_kind::plugin_file:
        case command_kind::python_plugin:
        case command_kind::user_plugin:
        case command_kind::user_python:
            sgr = colour(paint::plugin);
            break;
        case command_kind::program_file:
            sgr = colour(paint::program);
            break;
        case command_kind::dot_slash:
            sgr = colour(dot_slash_found(cache, seg.text.substr(2)) ? paint::program
                                                                    : paint::not_found);
            read = std::max(read, through_blank_after(text, make_segment(seg.text.substr(2)).word));
            break;
        case command_kind::system:
            if (by_sh) {
                read = std::max(read, add_interpreter_words(cache, text, offset, out));
                return true;
            }
            sgr = system_colour(cache, seg.word);
            break;
    }
    if (!sgr.empty()) {
        std::size_t begin = offset + static_cast<std::size_t>(seg.word.data() - text.data());
        out.push_back({begin, begin + seg.word.size(), sgr});
    }
    return by_sh;
}

// Quoted stretches of a segment: from a quote to the next of the same kind, or to the segment's
// end when it stays open (the next segment starts afresh, since "&&" splits even inside quotes).
// For the POSIX shell a backslash keeps the character after it from quoting, outside single
// quotes.
void add_quotes(std::string_view seg, std::size_t offset, bool backslashes,
                std::vector<colour_span>& out) {
    // The next of each character that matters, looked for again once passed: a long line with
    // few quotes is gone through at the speed of memchr.
    const char wanted[3] = {'"', '\'', backslashes ? '\\' : '"'};
    std::size_t next[3];
    for (int k = 0; k < 3; ++k) next[k] = seg.find(wanted[k]);
    for (std::size_t i = 0;;) {
        for (int k = 0; k < 3; ++k)
            if (next[k] < i) next[k] = seg.find(wanted[k], i);
        i = std::min({next[0], next[1], next[2]});
        if (i >= seg.size()) return;
        if (seg[i] == '\\') {
            i += 2;
            continue;
        }
        std::size_t end = i + 1;
        while (end < seg.size() && seg[end] != seg[i])
            end += backslashes && seg[i] == '"' && seg[end] == '\\' ? 2 : 1;
        end = std::min(end + 1, seg.size());
        out.push_back({offset + i, offset + end, colour(paint::quoted)});
        i = end;
    }
}

// `spans` with `by` added to their bytes, appended to `out`: a segment's spans are kept counted
// from its start and drawn counted from the line's. (Moving back is adding the negated offset,
// which unsigned sums wrap to the right place.)
void append_moved(std::vector<colour_span>& out, std::span<const colour_span> spans,
                  std::size_t by) {
    for (const colour_span& c : spans) out.push_back({c.begin + by, c.end + by, c.sgr});
}

}  // namespace

const std::string_view suggestion_colour = colour(paint::suggestion);

std::vector<colour_span> colour_line(const shell_state& s, lookup_cache& cache,
                                     std::string_view line, segment_colours* kept) {
    std::vector<colour_span> out, words;
    std::size_t index = 0;
    each_segment(line, [&](std::string_view text) {
        std::size_t offset = static_cast<std::size_t>(text.data() - line.data());
        std::size_t end = offset + text.size();
        auto separator = [&] {
            if (end < line.size()) out.push_back({end, end + 2, colour(paint::separator)});
            return true;
        };
        segment_colours::segment* was = nullptr;
        if (kept) {
            std::vector<segment_colours::segment>& last = kept->last;
            if (index == last.size()) last.emplace_back();
            was = &last[index++];
            if (was->sure && was->text == text) {
                append_moved(out, was->spans, offset);
                return separator();
            }
        }
        auto first = static_cast<std::ptrdiff_t>(out.size());
        int unsure = cache.unsure;
        words.clear();
        bool by_sh = false;
        std::size_t read = std::string_view::npos;
        // A key past what the command words were told by (typing an argument) leaves them.
        if (was && was->sure && was->words_read <= text.size() &&
            text.substr(0, was->words_read) ==
                std::string_view(was->text).substr(0, was->words_read)) {
            append_moved(words, was->words, offset);
            by_sh = was->by_sh;
            read = was->words_read;
        } else {
            by_sh = add_command_words(s, cache, text, offset, words, read);
        }
        add_quotes(text, offset, by_sh, out);
        auto quotes_end = static_cast<std::ptrdiff_t>(out.size());
        // A word reaching into quoted text is drawn as quoted text instead.
        for (const colour_span& w : words) {
            auto overlaps = [&](const colour_span& q) {
                return q.begin < w.end && w.begin < q.end;
            };
            if (std::none_of(out.begin() + first, out.begin() + quotes_end, overlaps))
                out.push_back(w);
        }
        // The quotes and the words each come in order, and a segment has few of either.
        for (auto c = out.begin() + quotes_end; c != out.end(); ++c)
            for (auto d = c; d != out.begin() + first && (d - 1)->begin > d->begin; --d)
                std::iter_swap(d - 1, d);
        if (was) {
            was->text.assign(text);
            was->spans.clear();
            append_moved(was->spans, std::span(out).subspan(static_cast<std::size_t>(first)),
                         -offset);
            was->words.clear();
            append_moved(was->words, words, -offset);
            was->by_sh = by_sh;
            was->words_read = read;
            was->sure = cache.unsure == unsure;
        }
        return separator();
    });
    if (kept) kept->last.resize(index);
    return out;
}
