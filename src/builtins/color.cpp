// The color built-in: text and background colours from one- or two-character codes.
#include <string>
#include <string_view>

#include "builtins/builtins.hpp"
#include "output.hpp"

namespace {

// What a slot holds when its code named no colour; written out as it stands.
constexpr std::string_view invalid = "error";

// The code characters with their foreground parameters (the background's is ten more) and the
// names completion lists them under. The letters repeat the colours of 2 to 7.
constexpr colour_code codes[] = {
    {'0', 30, "black"},   {'1', 34, "blue"},    {'2', 32, "green"},  {'3', 36, "cyan"},
    {'4', 31, "red"},     {'5', 35, "magenta"}, {'6', 33, "yellow"}, {'7', 37, "white"},
    {'8', 90, "grey"},    {'a', 32, "green"},   {'b', 36, "cyan"},   {'c', 31, "red"},
    {'d', 35, "magenta"}, {'e', 33, "yellow"},  {'f', 37, "white"},
};

// The foreground parameter of a code, or 0 when it names no colour.
int foreground(std::string_view code) {
    for (const colour_code& c : codes)
        if (code.size() == 1 && code[0] == c.code) return c.foreground;
    return 0;
}

std::string sequence(int parameter) {
    return "\x1b[" + std::to_string(parameter) + "m";
}

// Lower case as the length is counted: ASCII letters, and capital I with a dot above, whose small
// form is two characters (i and a combining dot). Other letters keep their number of characters,
// and none of them becomes a code character.
std::string lower_case(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (text.substr(i, 2) == "\xc4\xb0") {
            out += "i\xcc\x87";
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The back slot, then the fore slot, in one write; the shell's next flush sends them.
void write_slots(const shell_state& s) {
    print(s.back + s.fore);
    note_colours_changed();
}

// Twenty messages with an empty line after the ones listed here.
void print_color_help(const shell_state& s) {
    constexpr bool gap_after[20] = {true,  true,  true,  false, false, true,  false,
                                    false, false, false, false, false, false, true,
                                    false, false, true,  false, true,  false};
    for (std::size_t i = 0; i < s.data.message.color.size(); ++i) {
        print_line(s.data.message.color[i]);
        if (gap_after[i]) print_line("");
    }
}

}  // namespace

std::span<const colour_code> colour_codes() {
    return codes;
}

void builtin_color(shell_state& s, const segment& seg) {
    std::string code(trim(lower_case(seg.rest)));
    std::size_t length = utf8_length(code);
    if (length == 0) return;
    if (length > 2) {
        print_line("error");
        return;
    }
    std::size_t first = utf8_char_size(code, 0);
    if (length == 1) {
        int fore = foreground(code);
        s.fore = fore ? sequence(fore) : std::string(invalid);
        if (fore)
            write_slots(s);
        else
            print_color_help(s);
        return;
    }
    int back = foreground(std::string_view(code).substr(0, first));
    int fore = foreground(std::string_view(code).substr(first));
    s.back = back ? sequence(back + 10) : std::string(invalid);
    s.fore = fore ? sequence(fore) : std::string(invalid);
    if (back || fore)
        write_slots(s);
    else
        print_color_help(s);
}
