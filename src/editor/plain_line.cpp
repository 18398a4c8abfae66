// Plain drawing: one row, backspaces and blanks only, as readline draws on a dumb terminal.
#include "editor/plain_line.hpp"

#include <algorithm>

#include "editor/char_width.hpp"

namespace {

int width_of(const std::vector<shown_char>& g, std::size_t from, std::size_t to) {
    int w = 0;
    for (std::size_t k = from; k < to; ++k) w += g[k].width;
    return w;
}

// The glyphs shown from `offset` in `room` columns, marks included; `end` gets the first glyph
// not shown.
std::vector<shown_char> window(const std::vector<shown_char>& all, std::size_t offset, int room,
                               std::size_t& end) {
    std::vector<shown_char> out;
    int used = 0;
    if (offset > 0) {
        out.push_back({std::string(hidden_before), 1});
        used = 1;
    }
    end = offset;
    int rest = width_of(all, offset, all.size());
    if (used + rest <= room) {
        out.insert(out.end(), all.begin() + static_cast<std::ptrdiff_t>(offset), all.end());
        end = all.size();
        return out;
    }
    while (end < all.size() && used + all[end].width <= room - 1) {
        out.push_back(all[end]);
        used += all[end++].width;
    }
    out.push_back({std::string(hidden_after), 1});
    return out;
}

}  // namespace

std::string draw_plain(plain_line& p, std::string_view prompt, std::string_view text,
                       std::size_t cursor, int columns) {
    std::string out;
    if (p.fresh) {
        out.append(prompt);
        p = plain_line{};
        p.fresh = false;
    }
    std::vector<shown_char> all = plain_glyphs(text);
    std::size_t at = plain_glyphs(text.substr(0, cursor)).size();
    int prompt_col = columns > 0 ? static_cast<int>(text_width(prompt)) % columns : 0;
    int room = std::max(8, columns - 1 - prompt_col);
    std::size_t end = 0;
    std::vector<shown_char> now = window(all, std::min(p.offset, all.size()), room, end);
    std::size_t start = std::min(p.offset, all.size());
    // The cursor must fall on a shown glyph, or just after the last when nothing is hidden
    // there; otherwise the row scrolls to put it in the middle.
    auto visible = [&] {
        return at >= start && (at < end || (at == end && end == all.size())) &&
               !(start > 0 && at == start && start == all.size());
    };
    if (!visible() || (start > 0 && width_of(all, 0, all.size()) <= room)) {
        start = width_of(all, 0, all.size()) <= room ? 0 : at;
        int back = room / 2;
        while (start > 0 && back > 0) back -= all[--start].width;
        now = window(all, start, room, end);
        // Wide glyphs before the cursor may have taken its place in the window.
        while (!visible() && start < at) now = window(all, ++start, room, end);
    }
    p.offset = start;
    std::size_t cursor_at = at - start + (start > 0 ? 1 : 0);
    // From the first glyph that differs on: back to it, the new glyphs, blanks over what is
    // left of the old ones, and back to the cursor. A move alone writes backspaces to go left
    // and the glyphs passed over to go right.
    std::size_t i = 0;
    while (i < now.size() && i < p.shown.size() && now[i].text == p.shown[i].text) ++i;
    auto back = [&](int n) { out.append(static_cast<std::size_t>(std::max(n, 0)), '\b'); };
    auto go = [&](std::size_t from, std::size_t to, const std::vector<shown_char>& row) {
        if (to < from)
            back(width_of(row, to, from));
        else
            for (std::size_t k = from; k < to; ++k) out += row[k].text;
    };
    if (i < now.size() || i < p.shown.size()) {
        go(p.at, i, p.shown);
        for (std::size_t k = i; k < now.size(); ++k) out += now[k].text;
        int left_over = width_of(p.shown, i, p.shown.size()) - width_of(now, i, now.size());
        if (left_over > 0) out.append(static_cast<std::size_t>(left_over), ' ');
        back(std::max(left_over, 0) + width_of(now, cursor_at, now.size()));
    } else {
        go(p.at, cursor_at, now);
    }
    p.shown = std::move(now);
    p.at = cursor_at;
    return out;
}
