// Text rules shared by the whole shell: white space, lines, words, segments, extensions.
#include "text_rules.hpp"

#include <algorithm>
#include <array>

namespace {

// Zero-width characters such as U+200B are not in the set, so they stay part of a word.
bool white_code(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of a line break at `pos`, or 0.
std::size_t break_at(std::string_view s, std::size_t pos) {
    switch (static_cast<unsigned char>(s[pos])) {
        case '\r':
            return pos + 1 < s.size() && s[pos + 1] == '\n' ? 2 : 1;
        case '\n':
        case 0x0B:
        case 0x0C:
        case 0x1C:
        case 0x1D:
        case 0x1E:
            return 1;
        // NEL is C2 85; any other character led by C2, such as the no-break space C2 A0, breaks no
        // line.
        case 0xC2:
            return pos + 1 < s.size() && static_cast<unsigned char>(s[pos + 1]) == 0x85 ? 2 : 0;
        case 0xE2:
            return pos + 2 < s.size() && static_cast<unsigned char>(s[pos + 1]) == 0x80 &&
                           (static_cast<unsigned char>(s[pos + 2]) == 0xA8 ||
                            static_cast<unsigned char>(s[pos + 2]) == 0xA9)
                       ? 3
                       : 0;
        default:
            return 0;
    }
}

// Bytes of the white-space character at `pos`, 0 when there is none; plain ASCII is answered
// without decoding, as the loops over every byte of a line need.
inline std::size_t white_len(std::string_view text, std::size_t pos) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) return (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20) ? 1 : 0;
    std::size_t n = 1;
    // An invalid sequence decodes to U+FFFD, which is not white, so a stray byte gives 0 and is
    // never trimmed.
    return white_code(utf8_decode(text, pos, n)) ? n : 0;
}

// The bytes that can begin a line break.
constexpr auto break_starts = [] {
    std::array<bool, 256> starts{};
    // Each byte that has a case in break_at must stand here, or split_lines would pass over that
    // break. C2 and E2 begin ordinary characters too, so a hit still has to be checked by
    // break_at.
    for (unsigned char b : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0xC2, 0xE2}) starts[b] = true;
    return starts;
}();

}  // namespace

bool white_at(std::string_view text, std::size_t pos, std::size_t* len) {
    std::size_t n = white_len(text, pos);
    if (len) *len = n;
    return n != 0;
}

std::string_view trim_left(std::string_view text) {
    std::size_t pos = 0, len = 0;
    while (pos < text.size() && (len = white_len(text, pos)) != 0) pos += len;
    return text.substr(pos);
}

std::string_view trim_right(std::string_view text) {
    // From the end backwards: every byte but a continuation byte starts a character when the
    // text is read from its start, so the last character begins at the last such byte, and is
    // white only when it decodes whole up to the end.
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;
        // Goes back over at most three continuation bytes, as no character is longer than four.
        // For "a" and U+3000 (E3 80 80), `end` is 4 and `start` goes from 3 to 1; the three bytes
        // found there reach `end`, so "a" is left.
        while (start > 0 && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t len = white_len(text, start);
        // A space followed by a stray byte 80 stops here: the space takes one byte and does not
        // reach `end`, so both bytes stay.
        if (len == 0 || start + len != end) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
    return trim_right(trim_left(text));
}

bool white_at_edge(std::string_view text) {
    return trim(text).size() != text.size();
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0, len = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (len = white_len(text, pos)) != 0) pos += len;
        std::size_t start = pos;
        while (pos < text.size() && white_len(text, pos) == 0) ++pos;
        if (pos > start) words.push_back(text.substr(start, pos - start));
    }
    return words;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t len =
            break_starts[static_cast<unsigned char>(text[pos])] ? break_at(text, pos) : 0;
        if (len == 0) {
            ++pos;
            continue;
        }
        // Two breaks in a row give an empty line: "a\n\nb" becomes "a", "" and "b". The lines are
        // views into `text`, without their breaks.
        lines.push_back(text.substr(start, pos - start));
        pos += len;
        start = pos;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

void normalize_line_breaks(std::string& text) {
    if (text.find('\r') == std::string::npos) return;
    // Rewrites the text in place: `out` never gets ahead of `in`, so no byte is overwritten before
    // it is read. "a\r\nb\rc" shrinks from six bytes to the five of "a\nb\nc".
    std::size_t out = 0;
    for (std::size_t in = 0; in < text.size(); ++in) {
        if (text[in] == '\r') {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
        } else {
            text[out++] = text[in];
        }
    }
    text.resize(out);
}

std::string_view extension(std::string_view path, bool windows) {
    auto is_sep = [windows](char c) { return c == '/' || (windows && c == '\\'); };
    std::size_t end = path.size();
    std::string_view name;
    // Passes over trailing separators and "." components from the end, so "a.txt/./" is judged by
    // "a.txt" and gives ".txt".
    while (end > 0) {
        while (end > 0 && is_sep(path[end - 1])) --end;
        std::size_t start = end;
        while (start > 0 && !is_sep(path[start - 1])) --start;
        name = path.substr(start, end - start);
        if (name != ".") break;
        end = start;
        name = {};
    }
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    // A name whose last dot has only dots before it has no extension: ".profile" and ".." give "",
    // while ".a.txt" gives ".txt" and "a." gives ".".
    if (name.find_first_not_of('.') >= dot) return {};
    return name.substr(dot);
}

// Empty segments are kept: "a &&" gives "a " and "", and an empty line gives one empty segment.
std::vector<std::string_view> split_segments(std::string_view line) {
    std::vector<std::string_view> segments;
    each_segment(line, [&segments](std::string_view segment) {
        segments.push_back(segment);
        return true;
    });
    return segments;
}

// " cd /x" gives the word "cd" and the rest " /x", while `text` keeps the leading space. All three
// are views into the caller's text; a blank one gives an empty word and rest.
segment make_segment(std::string_view text) {
    std::size_t pos = 0, len = 0;
    while (pos < text.size() && (len = white_len(text, pos)) != 0) pos += len;
    std::size_t start = pos;
    while (pos < text.size() && white_len(text, pos) == 0) ++pos;
    return {text, text.substr(start, pos - start), text.substr(pos)};
}

std::string without_quotes(std::string_view text) {
    if (text.find('"') == std::string_view::npos && text.find('\'') == std::string_view::npos)
        return std::string(text);
    std::string out(text.size(), '\0');
    auto end = std::remove_copy_if(text.begin(), text.end(), out.begin(),
                                   [](char c) { return c == '"' || c == '\''; });
    out.erase(end, out.end());
    return out;
}

// The quotes go before the trimming, so white space just inside them is lost as well: "\" a b \""
// gives "a b".
std::string plain_argument(std::string_view rest) {
    std::string text = without_quotes(rest);
    std::string_view t = trim(text);
    // `t` points into `text` itself, so the tail must go first: cutting the front would move the
    // characters and make the end worked out from `t` wrong.
    text.erase(static_cast<std::size_t>(t.data() - text.data()) + t.size());
    text.erase(0, static_cast<std::size_t>(t.data() - text.data()));
    return text;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // An empty `from` would be found at every position without moving `done` on, and the loop
    // would never end.
    std::size_t pos = from.empty() ? std::string::npos : text.find(from);
    if (pos == std::string::npos) return;
    // One pass into a new text: replacing in place would move the rest at every hit.
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (; pos != std::string::npos; pos = text.find(from, done)) {
        out.append(text, done, pos - done).append(to);
        // The search goes on behind the hit in the old text, so what `to` put in is not searched
        // again: "aa" to "a" turns "aaa" into "aa".
        done = pos + from.size();
    }
    out.append(text, done);
    // `text` is untouched until here, so `from` and `to` may be views into it.
    text = std::move(out);
}
