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

namespace {

void push_step(undo_list& u, std::vector<edit_buffer>& to, edit_buffer b) {
    u.bytes += b.text.size();
    to.push_back(std::move(b));
    // A long session of big edits forgets its oldest steps rather than grow without end.
    while (u.bytes > undo_most_bytes && u.undo.size() > 1) {
        u.bytes -= u.undo.front().text.size();
        u.undo.erase(u.undo.begin());
    }
}

edit_buffer pop_step(undo_list& u, std::vector<edit_buffer>& from) {
    edit_buffer b = std::move(from.back());
    from.pop_back();
    u.bytes -= b.text.size();
    return b;
}

}  // namespace

bool keep_step(undo_list& u, edit_buffer before, const edit_buffer& now) {
    if (before.text == now.text) return false;
    for (const edit_buffer& r : u.redo) u.bytes -= r.text.size();
    u.redo.clear();
    push_step(u, u.undo, std::move(before));
    return true;
}

bool undo_step(undo_list& u, edit_buffer& b) {
    if (u.undo.empty()) return false;
    edit_buffer back = pop_step(u, u.undo);
    push_step(u, u.redo, std::exchange(b, std::move(back)));
    return true;
}

bool redo_step(undo_list& u, edit_buffer& b) {
    if (u.redo.empty()) return false;
    edit_buffer again = pop_step(u, u.redo);
    push_step(u, u.undo, std::exchange(b, std::move(again)));
    return true;
}

void drop_empty_step(undo_list& u, const edit_buffer& now) {
    if (!u.undo.empty() && u.undo.back().text == now.text) pop_step(u, u.undo);
}

std::pair<std::size_t, std::size_t> last_word(std::string_view line) {
    std::size_t start = line.size(), end = line.size();
    char quote = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        bool blank = !quote && (c == ' ' || c == '\t' || c == '\n');
        if (blank) {
            if (in_word) end = i;
            in_word = false;
            continue;
        }
        if (!in_word) {
            in_word = true;
            start = i;
            end = line.size();
        }
        if (quote ? c == quote : c == '\'' || c == '"') quote = quote ? 0 : c;
    }
    return {start, end};
}
