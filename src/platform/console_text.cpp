// Output for a console that takes text: whole characters, and escape sequences as console calls.
#include "platform/console_text.hpp"

#include "text/utf8.hpp"

namespace {

constexpr char esc = '\x1b';
// An escape sequence still unfinished past this length is no sequence of the shell's own.
constexpr std::size_t longest_sequence = 4096;

// Bytes at the end of `data` that begin a UTF-8 character but do not finish it.
std::size_t unfinished_character(std::string_view data) {
    for (std::size_t back = 1; back <= 3 && back <= data.size(); ++back) {
        auto c = static_cast<unsigned char>(data[data.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        return c >= 0xC0 && utf8_size(c) > back ? back : 0;
    }
    return 0;
}

// How an escape sequence at the start of `data` ends: its length, or 0 when it is unfinished;
// `piece` is set for the two the console can act on.
std::size_t escape_sequence(std::string_view data, console_piece& piece, bool& acts) {
    acts = false;
    if (data.size() < 2) return 0;
    if (data[1] == '[') {
        std::size_t end = 2;
        while (end < data.size() && data[end] >= 0x30 && data[end] <= 0x3F) ++end;
        std::size_t params = end;
        while (end < data.size() && data[end] >= 0x20 && data[end] <= 0x2F) ++end;
        if (end == data.size()) return 0;
        // A byte that cannot end the sequence ends it all the same and stays text.
        if (data[end] < 0x40 || data[end] > 0x7E) return end;
        if (data[end] == 'm' && end == params) {
            piece = {console_piece::kind::colors, data.substr(2, params - 2)};
            acts = true;
        }
        return end + 1;
    }
    if (data[1] == ']') {
        std::size_t bel = data.find('\a', 2), st = data.find("\x1b\\", 2);
        std::size_t end = bel < st ? bel : st;
        if (end == std::string_view::npos) return 0;
        std::string_view body = data.substr(2, end - 2);
        if (body.substr(0, 2) == "0;" || body.substr(0, 2) == "2;") {
            piece = {console_piece::kind::title, body.substr(2)};
            acts = true;
        }
        return end + (end == bel ? 1 : 2);
    }
    // ESC, intermediate bytes and a final byte (ESC ( B); a byte that cannot end it stays text.
    std::size_t end = 1;
    while (end < data.size() && data[end] >= 0x20 && data[end] <= 0x2F) ++end;
    if (end == data.size()) return 0;
    return data[end] >= 0x30 && data[end] <= 0x7E ? end + 1 : end;
}

// The console's colour bits for the ANSI colour number 0-7 (red 1, green 2, blue 4).
unsigned short console_color(unsigned n) {
    return static_cast<unsigned short>(((n & 1) << 2) | (n & 2) | ((n & 4) >> 2));
}

}  // namespace

std::size_t split_console_output(std::string_view data, bool sequences,
                                 std::vector<console_piece>& pieces) {
    std::size_t done = data.size() - unfinished_character(data);
    std::size_t start = 0;
    auto text_up_to = [&](std::size_t end) {
        if (end > start)
            pieces.push_back({console_piece::kind::text, data.substr(start, end - start)});
    };
    for (std::size_t i = sequences ? data.find(esc) : std::string_view::npos; i < done;
         i = data.find(esc, start)) {
        text_up_to(i);
        console_piece piece{};
        bool acts = false;
        std::size_t length = escape_sequence(data.substr(i), piece, acts);
        if (length == 0 && data.size() - i <= longest_sequence) return i;
        if (length == 0) length = 2;  // too long to be one: the ESC and its next byte are dropped
        if (acts) pieces.push_back(piece);
        start = i + length;
    }
    if (start > done) return start;
    text_up_to(done);
    return done;
}

unsigned short apply_sgr(unsigned short attributes, std::string_view params, unsigned short found) {
    constexpr unsigned short fore = 0x0F, back = 0xF0, bright = 0x08;
    std::vector<unsigned> numbers(1, 0);
    for (char c : params) {
        if (c == ';')
            numbers.push_back(0);
        else if (c >= '0' && c <= '9' && numbers.back() < 10000)
            numbers.back() = numbers.back() * 10 + static_cast<unsigned>(c - '0');
    }
    unsigned a = attributes;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        unsigned n = numbers[k];
        if (n == 0)
            a = found;
        else if (n == 1)
            a |= bright;
        else if (n == 22)
            a &= ~unsigned{bright};
        else if (n >= 30 && n <= 37)
            a = (a & ~unsigned{fore}) | console_color(n - 30);
        else if (n == 39)
            a = (a & ~unsigned{fore}) | (found & fore);
        else if (n >= 40 && n <= 47)
            a = (a & ~unsigned{back}) | (console_color(n - 40) << 4);
        else if (n == 49)
            a = (a & ~unsigned{back}) | (found & back);
        else if (n >= 90 && n <= 97)
            a = (a & ~unsigned{fore}) | console_color(n - 90) | bright;
        else if (n >= 100 && n <= 107)
            a = (a & ~unsigned{back}) | ((console_color(n - 100) | bright) << 4);
        else if ((n == 38 || n == 48) && k + 1 < numbers.size())
            k += numbers[k + 1] == 5 ? 2 : numbers[k + 1] == 2 ? 4 : 1;  // 256 or RGB colours
    }
    return static_cast<unsigned short>(a);
}

std::size_t key_sequence_length(std::wstring_view keys) {
    if (keys.size() < 2) return 0;
    if (keys[1] == L'O') return keys.size() < 3 ? 0 : 3;
    if (keys[1] != L'[') return 2;
    for (std::size_t k = 2; k < keys.size(); ++k) {
        if (keys[k] >= 0x40 && keys[k] <= 0x7E) return k + 1;
        if (keys[k] < 0x20 || keys[k] > 0x3F) return k;  // no part of a sequence
    }
    return 0;
}
