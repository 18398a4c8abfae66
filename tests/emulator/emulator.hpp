// A terminal written elsewhere (libvterm) fed every byte the line editor writes, and the check of
// its screen against a model of the line: the prompt and the line wrapped at the window's width,
// nothing stale after it or below it, the cursor on its cell and the rows above it unchanged.
// Shared by the emulator sessions in the tests and the editor's fuzz target.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/line_render.hpp"

namespace emulator {

// One row as the terminal shows it: each cell's text ("" for the right half of a wide glyph),
// and whether the text goes on in the next row by the terminal's own wrap.
struct row {
    std::vector<std::string> cells;
    bool wraps = false;
    int used = 0;  // the cells written, blanks too: what a re-wrap keeps of the row's end
    std::string text() const;  // the cells joined, blanks at the end left out
};

// libvterm with what it does not tell: whether a wrap is pending, which rows wrapped, the rows
// scrolled off the top, and re-wrapping on a resize as tmux and most terminals do.
class terminal {
  public:
    terminal(int rows, int columns);
    ~terminal();
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;

    void feed(std::string_view bytes);
    // The window's new size: the rows re-wrapped at the new width, the cursor where its text went.
    void resize(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    bool wrap_pending() const { return pending_; }
    row screen_row(int r) const;
    // The rows scrolled off the top, oldest first, then the rows of the screen.
    std::vector<row> all_rows() const;
    std::size_t scrolled() const { return scrollback_.size(); }
    // The text of row `r` of all_rows(), without making them all.
    std::string text_of(std::size_t r) const;

  private:
    void feed_token(std::string_view token);
    void make(int rows, int columns);
    void read_cursor();

    struct vt;
    std::unique_ptr<vt> vt_;
    int rows_ = 0, columns_ = 0;
    int cursor_row_ = 0, cursor_col_ = 0;
    bool pending_ = false;
    std::vector<bool> wraps_;  // for each row of the screen
    std::vector<int> used_;    // for each row of the screen
    std::vector<row> scrollback_;
    std::string carry_;  // the start of a sequence cut at the end of what was fed
    friend struct pushed;
};

// What the editor drew: enough of the view to lay it out again.
struct drawn {
    std::string prompt, line, suggestion, below;
    std::size_t cursor = 0;
    int columns = 80;
};
drawn drawn_from(const line_view& v);

// The rows a terminal `columns` wide shows for `d`, and the cell of the cursor in them; laid
// out here from the glyphs alone, apart from the editor's own layout.
std::vector<row> model_rows(const drawn& d, int& cursor_row, int& cursor_col);

// Follows one line's drawing on the terminal: the rows above the drawing when it started, kept
// to compare after every key; "" when the screen shows the model, else what differs.
class line_check {
  public:
    // The drawing starts on the cursor's row: the rows above it must stay as they are.
    void start(const terminal& t);
    // The rows above are re-wrapped as the terminal `t` re-wrapped them.
    void resized(const terminal& t);
    std::string check(const terminal& t, const drawn& d);

  private:
    std::vector<row> above_;
    bool above_known_ = false;
    bool differs_ = false;  // a sequence terminals show at widths of their own was drawn
};

// Rows re-wrapped at `columns`: rows that wrap are joined, and a wide glyph that no longer fits
// the end of a row goes to the next. `cursor` (an index into the rows and a column) moves along.
std::vector<row> rewrap(const std::vector<row>& rows, int columns, int& cursor_row,
                        int& cursor_col);

}  // namespace emulator
