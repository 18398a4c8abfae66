// Built-in words for text and the terminal: echo, title, cls, clear, help, lang, what, grep,
// secret and pause.
#include <random>

#include "../output.hpp"
#include "../platform.hpp"
#include "builtins.hpp"

namespace {

// One draw per echo, uniform over the four-digit numbers.
int draw_random(shell_state& s) {
    if (!s.random_seeded) {
        s.random.seed(std::random_device{}());
        s.random_seeded = true;
    }
    return std::uniform_int_distribution<int>(1000, 9999)(s.random);
}

}  // namespace

void builtin_echo(shell_state& s, const segment& seg) {
    std::string text = plain_argument(seg.rest);
    int number = draw_random(s);
    if (text.find('%') != std::string::npos) {
        replace_all(text, "%RANDOM%", std::to_string(number));
        replace_all(text, "%ERRORLEVEL%", s.log);
        replace_all(text, "%PROMPT%", "\x1b[31m" + s.data.message.error + "\x1b[0m");
    }
    print_line(text);
}

void builtin_title(shell_state&, const segment&) {}
void builtin_cls(shell_state&, const segment&) {}
void builtin_help(shell_state&, const segment&) {}
void builtin_lang(shell_state&, const segment&) {}
void builtin_what(shell_state&, const segment&) {}
void builtin_grep(shell_state&, const segment&) {}
void builtin_secret(shell_state&, const segment&) {}
void builtin_pause(shell_state&, const segment&) {}
