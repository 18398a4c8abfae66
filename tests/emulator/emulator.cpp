// libvterm fed the editor's bytes one sequence or character at a time, so that what it keeps to
// itself (a pending wrap, the rows that wrapped) can be followed; and the model it is checked
// against.
#include "emulator.hpp"

#include <vterm.h>

#include <algorithm>
#include <unordered_map>

#include "editor/char_width.hpp"
#include "text/utf8.hpp"

namespace emulator {

namespace {

std::string utf8_of(const std::uint32_t* chars) {
    std::string out;
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && chars[k] != 0; ++k) {
        std::uint32_t c = chars[k];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A row of cells from libvterm's: the right half of a wide glyph is "", an empty cell " ".
row row_of(int columns, const VTermScreenCell* cells) {
    row r;
    for (int c = 0; c < columns;) {
        const VTermScreenCell& cell = cells[c];
        // (What is left of a wide glyph half written over shows nothing.)
        bool blank = cell.chars[0] == 0 || cell.chars[0] == static_cast<std::uint32_t>(-1);
        std::string text = blank ? " " : utf8_of(cell.chars);
        r.cells.push_back(text);
        int w = std::max<int>(1, cell.width);
        for (int k = 1; k < w && c + k < columns; ++k) r.cells.emplace_back();
        c += w;
    }
    return r;
}

// The length of the sequence or character at the start of `b`, or 0 when it is cut short.
std::size_t token_size(std::string_view b) {
    auto c = static_cast<unsigned char>(b[0]);
    if (c == 0x1b) {
        if (b.size() < 2) return 0;
        if (b[1] == '[') {
            for (std::size_t k = 2; k < b.size(); ++k)
                if (b[k] >= 0x40 && b[k] <= 0x7E) return k + 1;
            return 0;
        }
        if (b[1] == ']') {
            for (std::size_t k = 2; k < b.size(); ++k) {
                if (b[k] == '\a') return k + 1;
                if (b[k] == '\x1b' && k + 1 < b.size() && b[k + 1] == '\\') return k + 2;
            }
            return 0;
        }
        return 2;
    }
    std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
    if (n > b.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(b[k]) & 0xC0) != 0x80) return 1;
    return n;
}

int param_of(std::string_view csi) {
    int n = 0;
    for (char c : csi.substr(2)) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::string row::text() const {
    std::string out;
    for (const std::string& c : cells) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct terminal::vt {
    VTerm* term = nullptr;
    VTermScreen* screen = nullptr;
    VTermScreenCallbacks callbacks{};
    ~vt() {
        if (term) vterm_free(term);
    }
};

// The row that leaves the top of the screen goes into the scrollback with its wrap.
struct pushed {
    static int line(int columns, const VTermScreenCell* cells, void* user) {
        auto* t = static_cast<terminal*>(user);
        row r = row_of(columns, cells);
        r.wraps = !t->wraps_.empty() && t->wraps_.front();
        r.used = t->used_.empty() ? 0 : t->used_.front();
        t->scrollback_.push_back(std::move(r));
        if (!t->wraps_.empty()) {
            t->wraps_.erase(t->wraps_.begin());
            t->wraps_.push_back(false);
            t->used_.erase(t->used_.begin());
            t->used_.push_back(0);
        }
        return 1;
    }
};

terminal::terminal(int rows, int columns) {
    make(rows, columns);
}

terminal::~terminal() = default;

void terminal::make(int rows, int columns) {
    vt_ = std::make_unique<vt>();
    rows_ = rows;
    columns_ = columns;
    vt_->term = vterm_new(rows, columns);
    vterm_set_utf8(vt_->term, 1);
    vt_->screen = vterm_obtain_screen(vt_->term);
    vt_->callbacks.sb_pushline = pushed::line;
    vterm_screen_set_callbacks(vt_->screen, &vt_->callbacks, this);
    vterm_screen_reset(vt_->screen, 1);
    wraps_.assign(static_cast<std::size_t>(rows), false);
    used_.assign(static_cast<std::size_t>(rows), 0);
    pending_ = false;
    read_cursor();
}

void terminal::read_cursor() {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_->term), &p);
    cursor_row_ = p.row;
    cursor_col_ = p.col;
}

void terminal::feed(std::string_view bytes) {
    carry_.append(bytes);
    std::string_view rest = carry_;
    auto zero_width = [](std::string_view t) {
        std::size_t len = 1;
        return static_cast<unsigned char>(t[0]) >= 0x80 && char_width(utf8_decode(t, 0, len)) <= 0;
    };
    while (!rest.empty()) {
        std::size_t n = token_size(rest);
        if (n == 0) break;
        // A character goes in with the marks that follow it: libvterm drops a mark that comes
        // alone after a character in the last column.
        if (static_cast<unsigned char>(rest[0]) >= 0x20 && rest[0] != 0x7F && rest[0] != 0x1b)
            for (std::size_t m; n < rest.size() && (m = token_size(rest.substr(n))) > 0 &&
                                zero_width(rest.substr(n, m));)
                n += m;
        feed_token(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    carry_ = std::string(rest);
}

// A glyph at the last column leaves the wrap pending: the next glyph goes to the next row, which
// the row it left then wraps into. Moves and line breaks end the wait; colours and erasing keep it
// (as libvterm and xterm do).
void terminal::feed_token(std::string_view token) {
    auto b = static_cast<unsigned char>(token[0]);
    auto write = [&] {
        vterm_input_write(vt_->term, token.data(), token.size());
        read_cursor();
    };
    if (b >= 0x20 && b != 0x7F && b != 0x1b) {
        std::size_t len = 1;
        int w = char_width(utf8_decode(token, 0, len));
        if (w <= 0) return write();
        if (w > columns_) token = "?", w = 1;  // libvterm cannot hold it (nor show it)
        bool wraps = pending_ || (w == 2 && cursor_col_ == columns_ - 1 && columns_ >= 2);
        if (wraps) wraps_[static_cast<std::size_t>(cursor_row_)] = true;
        int at = wraps ? 0 : cursor_col_;
        write();
        pending_ = at + w >= columns_;
        int& used = used_[static_cast<std::size_t>(cursor_row_)];
        used = std::max(used, at + w);
        return;
    }
    if (b == 0x1b && token.size() >= 3 && token[1] == '[') {
        char final = token.back();
        auto r = static_cast<std::size_t>(cursor_row_);
        // (The editor erases to the end of a row or the screen, or all of the screen.)
        if (final == 'K' || final == 'J') {
            std::size_t from = final == 'J' && param_of(token) == 2 ? 0 : r;
            std::size_t to = final == 'K' ? r + 1 : wraps_.size();
            for (std::size_t k = from; k < to; ++k) {
                wraps_[k] = false;
                used_[k] = k == r && param_of(token) == 0 ? std::min(used_[k], cursor_col_) : 0;
            }
        }
        bool keeps = final == 'm' || final == 'K' || final == 'J' || token[2] == '?';
        if (!keeps) pending_ = false;
        return write();
    }
    if (b < 0x20 && b != 0x07) {
        // Where libvterm's cursor waits to wrap on column 0 (a window one column wide, or a
        // wide glyph that fills a row of two) it keeps waiting after a carriage return or a
        // backspace, as the cursor does not move; xterm stops waiting, as a move does here.
        if (pending_ && (columns_ == 1 || cursor_col_ == 0))
            vterm_input_write(vt_->term, "\x1b[C", 3);
        pending_ = false;
    }
    write();
}

row terminal::screen_row(int r) const {
    std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns_));
    for (int c = 0; c < columns_; ++c)
        vterm_screen_get_cell(vt_->screen, VTermPos{r, c}, &cells[static_cast<std::size_t>(c)]);
    row out = row_of(columns_, cells.data());
    out.wraps = wraps_[static_cast<std::size_t>(r)];
    out.used = used_[static_cast<std::size_t>(r)];
    return out;
}

std::string terminal::text_of(std::size_t r) const {
    if (r < scrollback_.size()) return scrollback_[r].text();
    return screen_row(static_cast<int>(r - scrollback_.size())).text();
}

std::vector<row> terminal::all_rows() const {
    std::vector<row> out = scrollback_;
    for (int r = 0; r < rows_; ++r) out.push_back(screen_row(r));
    return out;
}

std::vector<row> rewrap(const std::vector<row>& rows, int columns, int& cursor_row,
                        int& cursor_col) {
    std::vector<row> out;
    int new_row = 0, new_col = 0;
    for (std::size_t r = 0; r < rows.size();) {
        // One line: the rows that wrap and the one they end in, its blanks at the end left out.
        std::vector<std::string> cells;
        int cursor_at = -1;
        std::size_t end = r, written = 0;
        for (;; ++end) {
            if (static_cast<int>(end) == cursor_row)
                cursor_at = static_cast<int>(cells.size()) + cursor_col;
            written = cells.size() + static_cast<std::size_t>(rows[end].used);
            cells.insert(cells.end(), rows[end].cells.begin(), rows[end].cells.end());
            if (!rows[end].wraps || end + 1 == rows.size()) break;
        }
        // Blanks written at its end stay, as in a terminal that keeps the cells it was given.
        while (!cells.empty() && cells.back() == " " &&
               static_cast<int>(cells.size()) > cursor_at && cells.size() > written)
            cells.pop_back();
        row current;
        auto next = [&](bool wraps) {
            current.wraps = wraps;
            current.used = static_cast<int>(current.cells.size());
            out.push_back(std::move(current));
            current = row{};
        };
        for (std::size_t k = 0; k < cells.size(); ++k) {
            int w = k + 1 < cells.size() && cells[k + 1].empty() ? 2 : 1;
            if (cells[k].empty()) continue;
            std::size_t len = 1;
            // A glyph wider than a row, or a cell with a joiner or a mark of its own left by a
            // sequence that terminals part (which libvterm fails on), becomes a question mark. A
            // wide glyph whose right half was written over takes two columns again, as libvterm
            // gives it when it is written anew.
            const std::string& c = cells[k];
            w = std::max(w, char_width(utf8_decode(c, 0, len)));
            if (w > columns || char_width(utf8_decode(c, 0, len)) <= 0 ||
                c.find("\xe2\x80\x8d") != std::string::npos ||
                c.find("\xef\xb8\x8f") != std::string::npos)
                cells[k] = "?", w = 1;
            if (static_cast<int>(current.cells.size()) + w > columns) {
                while (static_cast<int>(current.cells.size()) < columns)
                    current.cells.emplace_back(" ");
                next(true);
            }
            if (static_cast<int>(k) == cursor_at) {
                new_row = static_cast<int>(out.size());
                new_col = static_cast<int>(current.cells.size());
            }
            current.cells.push_back(cells[k]);
            if (w == 2) current.cells.emplace_back();
        }
        if (cursor_at >= static_cast<int>(cells.size())) {
            int extra = cursor_at - static_cast<int>(cells.size());
            int col = static_cast<int>(current.cells.size()) + extra;
            new_row = static_cast<int>(out.size()) + col / columns;
            new_col = col % columns;
        }
        next(false);
        r = end + 1;
    }
    cursor_row = new_row;
    cursor_col = new_col;
    return out;
}

void terminal::resize(int rows, int columns) {
    std::vector<row> all = all_rows();
    int cursor = static_cast<int>(scrollback_.size()) + cursor_row_;
    // The rows after the cursor that show nothing are no text to re-wrap.
    while (static_cast<int>(all.size()) > cursor + 1 && all.back().text().empty()) all.pop_back();
    int cursor_row = cursor, cursor_col = std::min(cursor_col_, columns_ - 1);
    std::vector<row> now = rewrap(all, columns, cursor_row, cursor_col);
    cursor_row = std::min(cursor_row, static_cast<int>(now.size()));
    if (cursor_row == static_cast<int>(now.size())) now.emplace_back();
    // The screen shows the last rows, down to the cursor's at least.
    int shown = std::max(static_cast<int>(now.size()), cursor_row + 1);
    int top = std::max(0, shown - rows);
    top = std::min(top, cursor_row);
    make(rows, columns);
    scrollback_.assign(now.begin(), now.begin() + top);
    std::string bytes;
    for (int r = top; r < static_cast<int>(now.size()) && r - top < rows; ++r) {
        bytes += "\x1b[" + std::to_string(r - top + 1) + ";1H";
        for (const std::string& c : now[static_cast<std::size_t>(r)].cells) bytes += c;
    }
    bytes +=
        "\x1b[" + std::to_string(cursor_row - top + 1) + ";" + std::to_string(cursor_col + 1) + "H";
    vterm_input_write(vt_->term, bytes.data(), bytes.size());
    read_cursor();
    for (int r = top; r < static_cast<int>(now.size()) && r - top < rows; ++r) {
        wraps_[static_cast<std::size_t>(r - top)] = now[static_cast<std::size_t>(r)].wraps;
        used_[static_cast<std::size_t>(r - top)] = now[static_cast<std::size_t>(r)].used;
    }
    pending_ = false;
}

drawn drawn_from(const line_view& v) {
    drawn d;
    d.prompt.assign(v.prompt);
    d.line.assign(v.line);
    d.cursor = v.cursor;
    d.below.assign(v.below);
    d.columns = v.columns > 0 ? v.columns : 80;
    if (v.decoration && v.cursor == v.line.size()) d.suggestion = v.decoration->suggestion;
    return d;
}

namespace {

// The walk of a terminal with automatic margins: glyphs placed left to right, a glyph that does
// not fit the rest of the row moved whole to the next, a glyph wider than a row cut to question
// marks across it.
struct placer {
    int columns;
    std::vector<row> rows{row{}};
    int col = 0;
    int cursor_row = 0, cursor_col = 0;

    void next(bool wraps) {
        rows.back().wraps = wraps;
        rows.emplace_back();
        col = 0;
    }
    void pad_and_wrap() {
        while (col < columns) {
            rows.back().cells.emplace_back(" ");
            ++col;
        }
        next(true);
    }
    void cursor_here() {
        if (col >= columns) {
            cursor_row = static_cast<int>(rows.size());
            cursor_col = 0;
        } else {
            cursor_row = static_cast<int>(rows.size()) - 1;
            cursor_col = col;
        }
    }
    void put(std::string text, int w, bool cursor) {
        // libvterm reads the noncharacters U+FFFE and U+FFFF as the replacement character.
        for (std::size_t at; (at = text.find("\xef\xbf\xbe")) != std::string::npos ||
                             (at = text.find("\xef\xbf\xbf")) != std::string::npos;)
            text.replace(at, 3, "\xef\xbf\xbd");
        if (col >= columns) next(true);
        if (w > columns) {
            text.assign(static_cast<std::size_t>(columns), '?');
            w = columns;
        }
        if (col + w > columns) pad_and_wrap();
        if (cursor) cursor_here();
        if (w == static_cast<int>(text.size())) {  // one cell a byte: ASCII, ^X, \x9b, ???
            for (char c : text) rows.back().cells.emplace_back(1, c);
        } else {
            rows.back().cells.push_back(text);
            for (int k = 1; k < w; ++k) rows.back().cells.emplace_back();
        }
        col += w;
    }
    // Text with its line breaks and tabs; the glyph at index `cursor_glyph` takes the cursor.
    void text(std::string_view t, long cursor_glyph) {
        long index = 0;
        std::size_t from = 0;
        for (std::size_t i = 0; i <= t.size(); ++i) {
            if (i < t.size() && t[i] != '\n' && t[i] != '\t') continue;
            for (const shown_char& g : plain_glyphs(t.substr(from, i - from)))
                put(g.text, g.width, index++ == cursor_glyph);
            from = i + 1;
            if (i == t.size()) break;
            bool cursor = index++ == cursor_glyph;
            if (t[i] == '\n') {
                if (cursor) {
                    cursor_row = static_cast<int>(rows.size()) - 1;
                    cursor_col = std::min(col, columns - 1);
                }
                next(false);
            } else {
                if (col >= columns) next(true);
                if (cursor) cursor_here();
                do {
                    rows.back().cells.emplace_back(" ");
                    ++col;
                } while (col % 8 != 0 && col < columns);
            }
        }
    }
};

// How many glyphs `text` has, line breaks and tabs one each.
long glyph_count(std::string_view t) {
    long n = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size() && t[i] != '\n' && t[i] != '\t') continue;
        n += static_cast<long>(plain_glyphs(t.substr(from, i - from)).size());
        if (i < t.size()) ++n;
        from = i + 1;
    }
    return n;
}

}  // namespace

std::vector<row> model_rows(const drawn& d, int& cursor_row, int& cursor_col) {
    placer p{d.columns};
    // The prompt: its escape sequences take no room, each character its own width.
    for (std::size_t i = 0; i < d.prompt.size();) {
        auto b = static_cast<unsigned char>(d.prompt[i]);
        if (b == 0x1b) {
            std::size_t n = token_size(std::string_view(d.prompt).substr(i));
            i += n == 0 ? d.prompt.size() : n;
            continue;
        }
        std::size_t len = 1;
        char32_t c = utf8_decode(d.prompt, i, len);
        if (b >= 0x20) p.put(d.prompt.substr(i, len), char_width(c), false);
        i += len;
    }
    long cursor_glyph = glyph_count(std::string_view(d.line).substr(0, d.cursor));
    p.text(d.line, cursor_glyph);
    long end = glyph_count(d.line);
    if (cursor_glyph >= end) p.cursor_here();
    if (!d.suggestion.empty()) p.text(d.suggestion, -1);
    if (!d.below.empty()) {
        p.next(false);
        p.text(d.below, -1);
        p.cursor_here();
    }
    cursor_row = p.cursor_row;
    cursor_col = p.cursor_col;
    if (cursor_row >= static_cast<int>(p.rows.size())) p.rows.emplace_back();
    return p.rows;
}

void line_check::start(const terminal& t) {
    std::vector<row> all = t.all_rows();
    all.resize(t.scrolled() + static_cast<std::size_t>(t.cursor_row()));
    above_ = std::move(all);
    differs_ = false;
    // A row above that the terminal wraps into the drawing's first (what is left of a taller
    // line's rows after it scrolled) makes the two one line when it re-wraps them: where the
    // drawing then starts is the terminal's own affair.
    above_known_ = above_.empty() || !above_.back().wraps;
}

void line_check::resized(const terminal& t) {
    if (!above_known_) return;
    int r = static_cast<int>(above_.size()), c = 0;
    above_ = rewrap(above_, t.columns(), r, c);
    // Rows of the drawing that a shorter window pushed into the scrollback are there for good,
    // out of reach of any sequence: the drawing starts again below them. When the last of them
    // wraps into the row the drawing starts on, the terminal joins the two on its next re-wrap,
    // as at the start.
    if (t.scrolled() > above_.size()) {
        std::vector<row> all = t.all_rows();
        above_.assign(all.begin(), all.begin() + static_cast<long>(t.scrolled()));
        above_known_ = !above_.back().wraps;
    }
}

// The columns libvterm gives a character after another, 0 when it joins it: its tables are of an
// older Unicode than the editor's (a mark it does not know takes a column of its own there).
int libvterm_width(char32_t c) {
    static std::unordered_map<char32_t, int> known;
    if (auto it = known.find(c); it != known.end()) return it->second;
    static VTerm* probe = [] {
        VTerm* v = vterm_new(1, 8);
        vterm_set_utf8(v, 1);
        vterm_state_reset(vterm_obtain_state(v), 1);
        return v;
    }();
    const std::uint32_t chars[2] = {static_cast<std::uint32_t>(c), 0};
    std::string bytes = "\r\x1b[Ka" + utf8_of(chars);
    vterm_input_write(probe, bytes.data(), bytes.size());
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(probe), &p);
    return known[c] = p.col - 1;
}

// Sequences that terminals show at widths of their own: emoji joined by ZWJ, flags and the
// emoji presentation selector (libvterm, xterm and tmux show each part apart); and characters
// whose width libvterm's tables give otherwise than the editor's.
bool widths_differ(const drawn& d) {
    for (const std::string* text : {&d.prompt, &d.line, &d.suggestion, &d.below}) {
        for (std::string_view seq : {"\xe2\x80\x8d", "\xf0\x9f\x87", "\xef\xb8\x8f"})
            if (text->find(seq) != std::string::npos) return true;
        for (std::size_t i = 0; i < text->size();) {
            std::size_t len = 1;
            char32_t c =
                static_cast<unsigned char>((*text)[i]) < 0x80 ? 0 : utf8_decode(*text, i, len);
            // (Controls and bytes that are not UTF-8 are shown escaped.)
            if (c >= 0xA0 && len > 1 && char_width(c) != libvterm_width(c)) return true;
            i += len;
        }
    }
    return false;
}

std::string line_check::check(const terminal& t, const drawn& d) {
    if (d.columns != t.columns()) return "";  // a resize is on its way to the editor
    // Once drawn, such a sequence leaves the editor and the terminal apart on every glyph
    // after it in its rows, until a drawing starts afresh.
    if (differs_ || widths_differ(d)) {
        differs_ = true;
        return "";
    }
    int er = 0, ec = 0;
    std::vector<row> model = model_rows(d, er, ec);
    int total = static_cast<int>(model.size());
    int height = t.rows();
    auto say = [&](const std::string& what) {
        std::string line;
        for (char c : d.line) {
            auto u = static_cast<unsigned char>(c);
            line += u >= 0x20 && u < 0x7F ? std::string(1, c) : "\\x" + std::to_string(u);
        }
        std::string out = what + "\n" + std::to_string(t.columns()) + "x" + std::to_string(height) +
                          ", the line \"" + line + "\", model (cursor " + std::to_string(er) + "," +
                          std::to_string(ec) + "):\n";
        for (const row& r : model) out += "|" + r.text() + "|\n";
        out += "terminal (cursor " + std::to_string(t.cursor_row()) + "," +
               std::to_string(t.cursor_col()) + (t.wrap_pending() ? ", wrap pending" : "") + "):\n";
        for (int r = 0; r < height; ++r) out += "|" + t.screen_row(r).text() + "|\n";
        return out;
    };
    if (t.wrap_pending()) return say("the cursor is left waiting to wrap");
    if (t.cursor_col() != ec) return say("the cursor is on another column");
    // The rows shown: the whole drawing from its top, or for a taller one a slice holding the
    // cursor that fills the window.
    int top = t.cursor_row() - er;  // the model's row 0 on the screen
    if (total > height) {
        if (top > 0 || top + total < height) return say("a tall line does not fill the window");
        above_known_ = false;  // its rows above went into the scrollback
    } else if (top < 0 || top + total > height) {
        return say("the drawing is not whole on the screen");
    }
    for (int r = std::max(0, top); r < height; ++r) {
        int m = r - top;
        std::string shown = t.screen_row(r).text();
        std::string want = m < total ? model[static_cast<std::size_t>(m)].text() : "";
        if (shown != want)
            return say("row " + std::to_string(r) + " shows \"" + shown + "\" for \"" + want +
                       "\"");
    }
    if (above_known_ && top >= 0) {
        std::size_t drawing_top = t.scrolled() + static_cast<std::size_t>(top);
        if (drawing_top != above_.size())
            return say("the drawing starts at row " + std::to_string(drawing_top) + " of all, " +
                       std::to_string(above_.size()) + " rows were above it");
        // (Rows that went into the scrollback can change no more.)
        for (std::size_t r = std::min(t.scrolled(), above_.size()); r < above_.size(); ++r)
            if (std::string now = t.text_of(r); now != above_[r].text())
                return say("the row " + std::to_string(r) + " above the prompt changed from \"" +
                           above_[r].text() + "\" to \"" + now + "\"");
    }
    return "";
}

}  // namespace emulator
