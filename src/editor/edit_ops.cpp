// The text operations of the line editor, on UTF-8 text.
#include "editor/edit_ops.hpp"

#include "editor/grapheme.hpp"

namespace {

bool word_byte(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z');
}

}  // namespace

std::size_t next_char(std::string_view text, std::size_t at) {
    return next_grapheme(text, at);
}

std::size_t prev_char(std::string_view text, std::size_t at) {
    return prev_grapheme(text, at);
}

std::size_t next_word_end(std::string_view text, std::size_t at) {
    while (at < text.size() && !word_byte(text[at])) ++at;
    while (at < text.size() && word_byte(text[at])) ++at;
    return at;
}

std::size_t prev_word_start(std::string_view text, std::size_t at) {
    while (at > 0 && !word_byte(text[at - 1])) --at;
    while (at > 0 && word_byte(text[at - 1])) --at;
    return at;
}

std::size_t prev_blank_word_start(std::string_view text, std::size_t at) {
    auto blank = [&](std::size_t i) { return text[i] == ' ' || text[i] == '\t'; };
    while (at > 0 && blank(at - 1)) --at;
    while (at > 0 && !blank(at - 1)) --at;
    return at;
}

void insert_text(edit_buffer& b, std::string_view text) {
    b.text.insert(b.cursor, text);
    b.cursor += text.size();
}

std::string erase_range(edit_buffer& b, std::size_t from, std::size_t to) {
    std::string gone = b.text.substr(from, to - from);
    b.text.erase(from, to - from);
    b.cursor = from;
    return gone;
}

void transpose_chars(edit_buffer& b) {
    std::size_t at = b.cursor;
    if (at == 0 || b.text.size() < 2) return;
    if (at == b.text.size()) at = prev_char(b.text, at);
    std::size_t before = prev_char(b.text, at), after = next_char(b.text, at);
    std::string left = b.text.substr(before, at - before), right = b.text.substr(at, after - at);
    b.text.replace(before, after - before, right + left);
    b.cursor = after;
}
