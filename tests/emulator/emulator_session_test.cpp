// Pseudo-random editing sessions on a terminal emulator written elsewhere (libvterm): after every
// key its screen must show the prompt and the line as a terminal wraps them, the cursor on its
// cell, nothing stale, and the rows above the prompt as they were. Keys mix ASCII, CJK, emoji,
// combining accents, the editing keys, Ctrl+L, history, Tab lists, suggestions, pastes and
// resizes down to one row and one column.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/editor_session.hpp"
#include "editor/line_editor.hpp"
#include "terminal.hpp"
#include "watch.hpp"

namespace {

const char* const texts[] = {"a",
                             "echo ",
                             "x",
                             " ",
                             "wxyz",
                             "\xe4\xbd\xa0",          // 你, two columns
                             "\xe5\xa5\xbd",          // 好
                             "\xf0\x9f\x98\x80",      // 😀, two columns
                             "e\xcc\x81",             // e and a combining acute accent
                             "\xe4\xbd\xa0\xcc\x81",  // a wide glyph with a mark
                             "c",
                             "l",
                             "\xc2\x9b",  // a C1 control, shown escaped: eight columns
                             "\x01"};     // ^A, two columns
const char* const keys[] = {
    "\x1b[D",
    "\x1b[C",
    "\x1b[H",
    "\x1b[F",
    "\x7f",
    "\x1b[3~",
    "\x17",
    "\x1b"
    "b",
    "\x1b"
    "f",
    "\x0b",
    "\x15",
    "\x19",
    "\x14",
    "\x1b"
    "d",
    "\x01",
    "\x05",
    "\x0c",
    "\x1b[A",
    "\x1b[B",
    "\t",
    "\t\t",
    "\x12l",
};

// A window's width, from one column (where a wide glyph is cut to a question mark) and two
// (where every wide glyph fills a row) to 300.
int width_of(int n) {
    return std::clamp(n, 1, 300);
}

// Generates the keys of one session as the editor asks for them, with the line as drawn at
// hand, so a resize can make the window exactly as wide as the prompt or the line.
struct session_keys {
    std::mt19937 random;
    fuzz::recording_terminal& t;
    emulator::watch& w;
    std::deque<std::string> given;  // keeps the bytes the terminal's input points into
    int left;

    int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    std::string size_mark(int columns) {
        std::string m(1, static_cast<char>(fuzz::resize_mark));
        m += static_cast<char>((columns - 1) >> 8);
        m += static_cast<char>((columns - 1) & 0xFF);
        return m;
    }
    std::string next() {
        int kind = pick(100);
        if (kind < 40) {
            std::string s;
            for (int n = 1 + pick(4); n > 0; --n) s += texts[pick(std::size(texts))];
            return s;
        }
        if (kind < 70) return keys[pick(std::size(keys))];
        if (kind < 74) return "\r";
        if (kind < 75) return "\x03";
        if (kind < 77) return "\x1b" + std::string(1, static_cast<char>(fuzz::timeout_mark));
        if (kind < 81) {
            std::string s = "\x1b[200~";
            for (int n = 1 + pick(12); n > 0; --n) s += texts[pick(std::size(texts))];
            if (pick(2) == 0) s += "\necho two\nthree";
            return s + "\x1b[201~";
        }
        if (kind < 84) {  // a line taller than the window
            std::string s;
            for (int n = 20 + pick(40); n > 0; --n) s += texts[pick(std::size(texts))];
            return s;
        }
        if (kind < 88) {
            std::string m(1, static_cast<char>(fuzz::height_mark));
            m += static_cast<char>(pick(3) == 0 ? 0 : pick(12));
            return m;
        }
        if (kind < 93) return size_mark(width_of(pick(3) == 0 ? pick(6) : pick(60)));
        // Exactly as wide as the line or the prompt, or one column either side.
        const emulator::drawn& d = w.last();
        emulator::drawn whole = d;
        whole.columns = 1 << 14;
        whole.below.clear();
        if (pick(2) == 0) whole.line.clear(), whole.suggestion.clear(), whole.cursor = 0;
        int r = 0, c = 0;
        auto rows = emulator::model_rows(whole, r, c);
        int width = static_cast<int>(rows.front().cells.size()) + pick(3) - 1;
        return size_mark(width_of(width));
    }
    void more() {
        if (!t.input.empty()) return;
        if (left-- <= 0) return;
        given.push_back(next());
        t.input = given.back();
    }
};

struct result {
    int checks = 0;
    std::vector<std::string> faults;
};

// One session: lines edited until `actions` keys and events are used up.
result run_session(unsigned seed, int actions, std::function<void(std::string&)> damage = {}) {
    auto& t = fuzz::the_terminal();
    t = {};
    t.attached = true;
    std::mt19937 random(seed);
    t.columns = width_of(static_cast<int>(random() % 60));
    t.rows = 1 + static_cast<int>(random() % 12);
    result r;
    {
        emulator::watch w(t);
        w.damage = std::move(damage);
        w.mismatch = [&](const std::string& fault) {
            if (r.faults.size() < 3 || std::getenv("DUET_EMULATOR_TRACE"))
                r.faults.push_back(fault);
        };
        session_keys gen{std::mt19937(seed * 7919u + 1), t, w, {}, actions};
        w.waiting = [&] { gen.more(); };
        w.write("output above\r\nthe prompt\r\n");
        const editor_hooks hooks = emulator::sample_hooks();
        std::unique_ptr<line_editor> e(new_line_editor(nullptr));
        history& h = editor_history(*e);
        h.opened = true;
        h.entries.add_lines(
            "ls -la\necho \xe4\xbd\xa0\xe5\xa5\xbd e\xcc\x81\n"
            "echo a line long enough to wrap on a narrow window\n");
        const std::string prompts[] = {"> ", "\x1b[32mduet\x1b[0m \xe4\xbd\xa0 $ ",
                                       "above\nbelow> ", "$"};
        for (int n = 0; n < 10 * actions + 10; ++n) {
            std::string line;
            bool available = true;
            read_status got = edit_line(*e, hooks, prompts[random() % 4], line, available);
            if (got == read_status::closed && t.input.empty() && e->queued.empty()) break;
            if (got == read_status::interrupted) {
                drop_pasted_lines(*e);
                w.write("\r\n\r\n");
            } else if (got == read_status::line) {
                w.write("out " + std::to_string(n) + "\r\n\r\n");
            }
        }
        r.checks = w.checks;
    }
    t = {};
    return r;
}

TEST(emulator_sessions, the_screen_shows_the_line_after_every_key) {
    int checks = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        result r = run_session(seed, 300);
        checks += r.checks;
        for (const std::string& f : r.faults) ADD_FAILURE() << "seed " << seed << ": " << f;
    }
    EXPECT_GT(checks, 60 * 100);
}

// Keys and events that once left the terminal showing something else than the line, replayed on
// a window of the size given; the first prompt is "> ".
TEST(emulator_sessions, inputs_that_once_disagreed_show_the_line) {
    struct row {
        const char* what;
        int columns, rows;
        std::string input;
    };
    auto columns = [](int n) {
        return std::string{static_cast<char>(fuzz::resize_mark), static_cast<char>((n - 1) >> 8),
                           static_cast<char>((n - 1) & 0xFF)};
    };
    auto height = [](int n) {
        return std::string{static_cast<char>(fuzz::height_mark), static_cast<char>(n - 1)};
    };
    const row rows[] = {
        {"an escaped control re-wrapped into a window of 3 columns", 20, 24,
         "\xc2\x9b"
         "a pwd a" +
             columns(3)},
        // (The bytes that end the search leave an escape waiting, so nothing is drawn until the
        // window is one row high: the row the line was on goes into the scrollback.)
        {"a search ended, then a window one row high", 80, 24, "\x12l\xf0\x9f\x1b" + height(1)},
        // (U+06DD, a mark of no width that a character after it joins, typed before "`".)
        {"a prepended mark typed inside the line", 80, 24, "a`\x1b[D\xdb\x9d"},
        {"a noncharacter, which libvterm shows as U+FFFD", 80, 24, "a\xef\xbf\xbf"},
        // (U+08E3, a mark since Unicode 9: libvterm's tables give it a column.)
        {"a mark newer than libvterm", 80, 24, "w~\xe0\xa3\xa3"},
        // (A wide glyph fills a row of two and is written again after a carriage return: libvterm
        // keeps waiting to wrap there, xterm does not.)
        {"a tall line of wide glyphs in two columns, the cursor moved back", 2, 3,
         "ab\xe4\xbd\xa0\xe4\xbd\xa0\x1b[D"},
        // (A line break pasted before "g": the first row, which wrapped, now ends in it; the
        // terminal would join the two rows again in a wider window.)
        {"a full row that wrapped and now ends in a line break", 8, 6,
         "abcdefg\x1b[D\x1b[200~\n\x1b[201~" + columns(9)},
    };
    for (const row& r : rows) {
        auto& t = fuzz::the_terminal();
        t = {};
        t.attached = true;
        t.columns = r.columns;
        t.rows = r.rows;
        t.input = r.input;
        std::vector<std::string> faults;
        int checks = 0;
        {
            emulator::watch w(t);
            w.mismatch = [&](const std::string& fault) { faults.push_back(fault); };
            w.write("output above\r\n");
            std::unique_ptr<line_editor> e(new_line_editor(nullptr));
            history& h = editor_history(*e);
            h.opened = true;
            h.entries.add_lines("ls -la\n");
            std::string line;
            bool available = true;
            edit_line(*e, emulator::sample_hooks(), "> ", line, available);
            checks = w.checks;
        }
        t = {};
        EXPECT_GE(checks, 2) << r.what;
        for (const std::string& f : faults) ADD_FAILURE() << r.what << ": " << f;
    }
}

// A glyph the re-wrapped rows cannot hold becomes a question mark before libvterm gets it (it
// crashes on a wide character in a window one column wide): one wider than the window, one that
// lost its right half, a lone mark. A wide glyph that lost its right half takes two columns, as
// libvterm gives it when the rows are written again.
TEST(emulator_sessions, a_rewrap_places_glyphs_as_libvterm_takes_them) {
    const std::string face = "\xf0\x9f\x98\x80";
    struct row {
        std::vector<std::string> cells;
        int columns;
        std::string shown;
    };
    const row rows[] = {
        {{face, ""}, 1, "?"},
        {{"a", face}, 1, "a|?"},
        {{face, ""}, 2, face},
        {{"\xcc\x81", "b"}, 2, "?b"},
        {{"a", face, "b"}, 3, "a" + face + "|b"},
    };
    for (const row& r : rows) {
        int cursor_row = 0, cursor_col = 0;
        std::vector<emulator::row> out =
            emulator::rewrap({emulator::row{r.cells, false}}, r.columns, cursor_row, cursor_col);
        std::string shown;
        for (const emulator::row& o : out) shown += (shown.empty() ? "" : "|") + o.text();
        EXPECT_EQ(shown, r.shown) << r.cells[0] << " in " << r.columns;
    }
}

// The check itself: one byte of the editor's output dropped or changed on its way to the
// emulator shows as a mismatch.
TEST(emulator_sessions, a_dropped_or_changed_byte_is_caught) {
    struct row {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    int seen = 0;
    const row rows[] = {
        {"a glyph changed",
         [&](std::string& b) {
             if (b.find('x') != std::string::npos && seen++ == 3) b[b.find('x')] = 'y';
         }},
        {"a glyph dropped",
         [&](std::string& b) {
             if (b.find('x') != std::string::npos && seen++ == 3) b.erase(b.find('x'), 1);
         }},
        {"an escape dropped",
         [&](std::string& b) {
             if (b.find('\x1b') != std::string::npos && seen++ == 5) b.erase(b.find('\x1b'), 1);
         }},
        {"a backspace dropped",
         [&](std::string& b) {
             if (b.find('\b') != std::string::npos && seen++ == 1) b.erase(b.find('\b'), 1);
         }},
    };
    for (const row& r : rows) {
        seen = 0;
        EXPECT_FALSE(run_session(3, 300, r.damage).faults.empty()) << r.what;
    }
}

}  // namespace
