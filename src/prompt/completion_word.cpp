// The word Tab completes, read as its reader reads it, and a name written for that reader so that
// it takes back exactly the name: never more, never a second command.
#include <algorithm>
#include <utility>

#include "platform/platform.hpp"
#include "prompt/completion.hpp"
#include "prompt/interpreter.hpp"
#include "text_rules.hpp"

namespace {

// A built-in whose whole rest is one path, blanks included.
bool one_path(argument_kind argument) {
    return argument == argument_kind::folder || argument == argument_kind::script ||
           argument == argument_kind::sound;
}

// Where the segment at the cursor begins: after the last "&&", which splits even inside quotes.
std::size_t segment_start(std::string_view before) {
    std::size_t start = before.size() - trim_left(before).size();
    for (std::size_t at = before.find("&&", start); at != std::string_view::npos;
         at = before.find("&&", start))
        start = at + 2;
    return start;
}

// The argument of a built-in word: words split at white space outside double quotes, or the
// whole rest for a one-path built-in and `color`.
void builtin_word(std::string_view text, const segment& seg, completion_word& w) {
    std::size_t start = 0;
    bool in_quote = false;
    for (std::size_t i = 0, len = 0; i < text.size();) {
        if (text[i] == '"') {
            in_quote = !in_quote;
            ++i;
        } else if (!in_quote && white_at(text, i, &len)) {
            i += len;
            start = i;
        } else {
            ++i;
        }
    }
    if (one_path(w.argument) || w.argument == argument_kind::colour)
        start = static_cast<std::size_t>(trim_left(seg.rest).data() - text.data());
    std::string_view typed = text.substr(start);
    w.start += start;
    // `color` keeps quote characters in its argument.
    w.value = w.argument == argument_kind::colour ? std::string(typed) : without_quotes(typed);
    w.quoted = typed.find('"') != std::string_view::npos;
}

// Whether the POSIX shell reads the word after `before` as a command: at the segment's start,
// after an operator that ends a command, after assignments and keywords such as "!" and "if",
// and after a word that runs the next one ("sudo", "env") and its options.
bool sh_command_position(const std::vector<sh_token>& before, std::string_view text,
                         interpreter sh) {
    bool expect = true, runner = false, redirect = false;
    for (const sh_token& t : before) {
        std::string_view raw = text.substr(t.begin, t.end - t.begin);
        if (t.op) {
            redirect = raw.find_first_not_of("<>") == std::string_view::npos;
            if (!redirect) expect = true, runner = false;
            continue;
        }
        if (std::exchange(redirect, false) || !expect) continue;  // a redirection's file
        bool option = runner && (starts_with(t.value, "-") ||
                                 t.value.find_first_not_of("0123456789") == std::string::npos);
        if (assignment_name(raw) || leads_command(sh, t.value) || option) continue;
        runner = runs_next_word(t.value);
        expect = runner;
    }
    return expect && !redirect;
}

// An argument for the POSIX shell, its "~/" or "$NAME/" kept as typed for the shell to expand.
void sh_word(std::string_view text, completion_word& w, interpreter sh) {
    std::vector<sh_token> tokens = sh_tokens(text);
    bool current = !tokens.empty() && !tokens.back().op && tokens.back().end == text.size();
    sh_token t;
    t.begin = text.size();
    if (current) {
        t = tokens.back();
        tokens.pop_back();
    }
    w.command = sh_command_position(tokens, text, sh);
    w.start += t.begin;
    w.value = t.value;
    std::string_view raw = text.substr(t.begin);
    if (raw == "~") {
        w.kept = 1;
    } else if (starts_with(raw, "~/")) {
        w.kept = 2;
    } else if (starts_with(raw, "$")) {
        std::size_t name = name_length(raw.substr(1));
        if (name + 1 == raw.size())
            w.variable = true;
        else if (name > 0 && raw[name + 1] == '/')
            w.kept = name + 2;
    }
}

bool holds_white(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (white_at(text, i)) return true;
    return false;
}

}  // namespace

std::size_t first_control(std::string_view text) {
    for (std::size_t i = 0, len = 0; i < text.size(); i += len) {
        char32_t c = utf8_decode(text, i, len);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c == 0xFFFD && len == 1)) return i;
    }
    return std::string_view::npos;
}

typed_path split_typed_path(std::string_view typed, bool windows) {
    typed_path out;
    std::size_t at = typed.find_last_of(windows ? "/\\" : "/");
    if (at == std::string_view::npos) {
        out.name = typed;
        out.separator = windows ? '\\' : '/';
    } else {
        out.folder = typed.substr(0, at + 1);
        out.name = typed.substr(at + 1);
        out.separator = typed[at];
    }
    return out;
}

bool drive_alone(std::string_view typed, bool windows) {
    return windows && typed.size() == 2 && typed[1] == ':' &&
           ((typed[0] | 0x20) >= 'a' && (typed[0] | 0x20) <= 'z');
}

completion_word word_before_cursor(std::string_view before) {
    return word_before_cursor(before, platform::windows());
}

completion_word word_before_cursor(std::string_view before, bool windows) {
    std::size_t seg_start = segment_start(before);
    std::string_view text = before.substr(seg_start);
    segment seg = make_segment(text);
    completion_word w;
    w.start = seg_start;
    w.windows = windows;
    w.target = windows ? completion_target::cmd : completion_target::sh;
    if (seg.rest.empty()) {  // the command word, which the dispatcher resolves as typed
        w.command = w.first = true;
        w.start += static_cast<std::size_t>(seg.word.data() - text.data());
        std::vector<sh_token> tokens = sh_tokens(seg.word);
        if (w.target == completion_target::cmd)
            w.value = cmd_value(seg.word);
        else if (tokens.size() == 1 && !tokens[0].op)
            w.value = tokens[0].value;
        else
            w.value = seg.word;
        return w;
    }
    if (const builtin* b = find_builtin_entry(seg.word)) {
        w.target = completion_target::builtin;
        w.argument = b->argument;
        builtin_word(text, seg, w);
    } else if (w.target == completion_target::cmd) {
        builtin_word(text, seg, w);
        w.value = cmd_value(before.substr(w.start));
    } else {
        sh_word(text, w, system_interpreter());
    }
    return w;
}

std::string completion_text(const completion_word& w, std::string_view match, bool finished) {
    bool folder = !match.empty() && (match.back() == '/' || (w.windows && match.back() == '\\'));
    std::string out;
    switch (w.target) {
        case completion_target::builtin: {
            bool quote = w.quoted || holds_white(match);
            if (quote) out += '"';
            out += match;
            if (finished && quote) out += '"';
            break;
        }
        case completion_target::sh:
            if (w.variable) {
                out = match;
                std::string value;
                folder = finished &&
                         platform::environment(std::string(match.substr(1)).c_str(), value) &&
                         !value.empty() && platform::is_directory(value);
                if (folder) out += '/';
                break;
            }
            out = std::string(match.substr(0, w.kept)) +
                  sh_quoted(match.substr(w.kept), w.kept == 0, w.command, finished);
            break;
        case completion_target::cmd:
            // A program reads \" as a quote character, so a quoted folder is closed before its
            // last backslash: "My Folder"\ reads as My Folder\ to cmd.exe and programs alike.
            if (finished && folder && match.back() == '\\') {
                out = cmd_quoted(match.substr(0, match.size() - 1), true) + '\\';
                break;
            }
            out = cmd_quoted(match, finished);
            break;
    }
    if (finished && !folder) out += ' ';
    return out;
}

refused refusal(const completion_word& w, std::string_view match, std::string_view text,
                bool finished) {
    if (first_control(match) != std::string_view::npos) return refused::control;
    if (match.find("&&") != std::string_view::npos) return refused::split;
    if (finished && !text.empty() && text.back() == ' ') text.remove_suffix(1);
    bool same = true;
    switch (w.target) {
        case completion_target::builtin: {
            if (w.argument != argument_kind::colour &&
                match.find_first_of("\"'") != std::string::npos)
                return refused::quote;
            bool whole = finished && one_path(w.argument);
            same = (whole ? plain_argument(text) : without_quotes(text)) == match;
            break;
        }
        case completion_target::sh: {
            if (w.variable) break;
            std::vector<sh_token> read = sh_tokens(text);
            same = read.size() == 1 && !read[0].op && read[0].value == match &&
                   !(finished && (read[0].open || white_at_edge(text)));
            break;
        }
        case completion_target::cmd:
            // cmd.exe replaces %NAME% even inside quotes.
            same = std::count(match.begin(), match.end(), '%') < 2 && cmd_value(text) == match;
            break;
    }
    return same ? refused::no : refused::unreadable;
}

const std::string& refusal_note(const messages& m, refused why) {
    static const std::string none;
    switch (why) {
        case refused::control:
            return m.control_note;
        case refused::split:
            return m.split_note;
        case refused::quote:
            return m.quote_note;
        case refused::unreadable:
            return m.unreadable_note;
        case refused::no:
            break;
    }
    return none;
}
