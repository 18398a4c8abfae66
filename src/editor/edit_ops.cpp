// The text operations of the line editor, on UTF-8 text.
#include "editor/edit_ops.hpp"

#include "editor/grapheme.hpp"

namespace {

// Bytes from 0x80 up count as word bytes, so a multi-byte UTF-8 character is never split by a word
// move; `| 0x20` folds capitals onto small letters. An underscore is a separator.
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

// Separators are skipped first, then the word: from offset 2 in "ab, cd" the result is 6.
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

// Only blanks divide words here: from the end of "rm a/b.txt " this gives 3, where prev_word_start
// stops at 7, before "txt".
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

// Needs `from` <= `to`, since the unsigned difference would otherwise wrap and erase the rest of
// the line.
std::string erase_range(edit_buffer& b, std::size_t from, std::size_t to) {
    std::string gone = b.text.substr(from, to - from);
    b.text.erase(from, to - from);
    b.cursor = from;
    return gone;
}

void transpose_chars(edit_buffer& b) {
    std::size_t at = b.cursor;
    if (at == 0 || b.text.size() < 2) return;
    // At the end of the line the last two characters swap: "abc" with the cursor at 3 becomes
    // "acb", and the cursor stays at 3.
    if (at == b.text.size()) at = prev_char(b.text, at);
    std::size_t before = prev_char(b.text, at), after = next_char(b.text, at);
    std::string left = b.text.substr(before, at - before), right = b.text.substr(at, after - at);
    b.text.replace(before, after - before, right + left);
    b.cursor = after;
}

namespace {

std::size_t size_of(const line_change& c) {
    return c.removed.size() + c.inserted.size();
}

// `bytes` covers both lists, but only the oldest undo steps are dropped, even when the push goes
// to redo. The last undo step stays, however big it is.
void push_step(undo_list& u, std::vector<line_change>& to, line_change c) {
    u.bytes += size_of(c);
    to.push_back(std::move(c));
    // A long session of big edits forgets its oldest steps rather than grow without end.
    while (u.bytes > undo_most_bytes && u.undo.size() > 1) {
        u.bytes -= size_of(u.undo.front());
        u.undo.erase(u.undo.begin());
    }
}

line_change pop_step(undo_list& u, std::vector<line_change>& from) {
    line_change c = std::move(from.back());
    from.pop_back();
    u.bytes -= size_of(c);
    return c;
}

void drop_redo(undo_list& u) {
    for (const line_change& r : u.redo) u.bytes -= size_of(r);
    u.redo.clear();
}

// Puts the change's `removed` back in place of its `inserted`, or the other way round.
void apply(edit_buffer& b, const line_change& c, bool back) {
    // The length replaced is that of the side now in the text, so steps must be applied in strict
    // reverse or forward order, or `at` points at the wrong bytes.
    b.text.replace(c.at, (back ? c.inserted : c.removed).size(), back ? c.removed : c.inserted);
    b.cursor = back ? c.cursor_before : c.cursor_after;
}

}  // namespace

bool keep_step(undo_list& u, const edit_buffer& before, const edit_buffer& now) {
    std::string_view a = before.text, b = now.text;
    if (a == b) return false;
    std::size_t head = 0, tail = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    // The tail stops where the head ended: "aaa" to "aa" gives head 2 and tail 0, so one "a" is
    // removed at 2. An overlap would make the lengths below wrap.
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    keep_change(u,
                {head, std::string(a.substr(head, a.size() - head - tail)),
                 std::string(b.substr(head, b.size() - head - tail)), before.cursor, now.cursor},
                false);
    return true;
}

// A new change invalidates the redo steps. With `join`, a pure insertion or pure removal that
// touches the last step is merged into it, and that step's `cursor_before` stays, so one undo
// returns to where the run began.
void keep_change(undo_list& u, line_change c, bool join) {
    if (!u.redo.empty()) drop_redo(u);
    if (join && !u.undo.empty() && (c.removed.empty() || c.inserted.empty())) {
        line_change& last = u.undo.back();
        std::size_t end = last.at + last.inserted.size();
        bool typed_on = c.removed.empty() && c.at == end;
        // Backspace over letters just typed takes them back out of the step; over what stood
        // before them, adds it to what the step removed.
        bool erased_typed = c.inserted.empty() && c.at >= last.at && c.at + c.removed.size() == end;
        bool erased_before =
            c.inserted.empty() && last.inserted.empty() && c.at + c.removed.size() == last.at;
        bool deleted_at = c.inserted.empty() && last.inserted.empty() && c.at == last.at;
        if (typed_on || erased_typed || erased_before || deleted_at) {
            u.bytes -= size_of(last);
            if (typed_on) {
                last.inserted += c.inserted;
            } else if (erased_typed) {
                // With "abc" inserted at 4, erasing the byte at 6 leaves "ab", 6 - 4 bytes.
                last.inserted.resize(c.at - last.at);
            } else if (erased_before) {
                last.removed.insert(0, c.removed);
                last.at = c.at;
            } else {
                last.removed += c.removed;
            }
            u.bytes += size_of(last);
            last.cursor_after = c.cursor_after;
            return;
        }
    }
    push_step(u, u.undo, std::move(c));
}

// The step is taken off without going to redo, and `now` is left alone; with nothing to undo the
// result is a plain copy.
edit_buffer reopen_step(undo_list& u, const edit_buffer& now) {
    edit_buffer before = now;
    if (!u.undo.empty()) apply(before, pop_step(u, u.undo), true);
    return before;
}

bool undo_step(undo_list& u, edit_buffer& b) {
    // A run that came back to where it began (a letter typed and rubbed out) is no step.
    while (!u.undo.empty() && u.undo.back().removed == u.undo.back().inserted) pop_step(u, u.undo);
    if (u.undo.empty()) return false;
    line_change c = pop_step(u, u.undo);
    apply(b, c, true);
    push_step(u, u.redo, std::move(c));
    return true;
}

bool redo_step(undo_list& u, edit_buffer& b) {
    if (u.redo.empty()) return false;
    line_change c = pop_step(u, u.redo);
    apply(b, c, false);
    // Pushed directly, because keep_change would drop the redo steps still waiting.
    push_step(u, u.undo, std::move(c));
    return true;
}

// Gives the byte range of the last word, quotes included: `cat "a b" ` yields 4 and 9. A line
// without words yields its size twice, and an unclosed quote runs to the end.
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
        // Inside quotes only the same mark closes them; the other kind is ordinary text.
        if (quote ? c == quote : c == '\'' || c == '"') quote = quote ? 0 : c;
    }
    return {start, end};
}
