// Built-in words for text and the terminal: echo, title, cls, clear, help, lang, what, grep,
// secret and pause.
#include <cerrno>
#include <cstdio>
#include <random>

#include "builtins/builtins.hpp"
#include "output.hpp"
#include "platform/platform.hpp"
#include "text_file.hpp"
#include "user_dir.hpp"

namespace {

// One draw per echo, uniform over the four-digit numbers.
int draw_random(shell_state& s) {
    if (!s.random_seeded) {
        s.random.seed(std::random_device{}());
        s.random_seeded = true;
    }
    return std::uniform_int_distribution<int>(1000, 9999)(s.random);
}

// Prints a file of the installation as it is now, with a line break after it.
void print_file(const shell_state& s, const std::string& relative) {
    std::string text, err;
    if (read_text(s.main + "/" + relative, text, err))
        print_line(text);
    else
        print_fault(err);
}

// One whole UTF-8 character from standard input that is no terminal; "" at its end. A byte
// that cannot continue the character is kept with it, so nothing read is lost.
std::string read_piped_char() {
    char c;
    if (!platform::read_byte(c)) return "";
    return read_utf8_char(c, platform::read_byte);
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

void builtin_title(shell_state&, const segment& seg) {
    send_title(plain_argument(seg.rest));
}

void builtin_cls(shell_state& s, const segment&) {
    s.log = std::to_string(platform::run_system(std::string(platform::clear_command())));
}

void builtin_help(shell_state& s, const segment&) {
    print_file(s, "cmd/help.txt");
    print_user_plugins(s);
}

void builtin_lang(shell_state& s, const segment&) {
    print_line(s.data.message.lang);
    print_file(s, "lang/list.txt");
}

void builtin_what(shell_state& s, const segment&) {
    print_line(s.data.message.what);
}

void builtin_grep(shell_state& s, const segment&) {
    print_line(s.data.message.grep);
}

void builtin_secret(shell_state& s, const segment&) {
    print_line(s.data.message.secret2);
}

void builtin_pause(shell_state& s, const segment&) {
    print_line(s.data.message.pause);
    if (platform::stdin_is_terminal()) {
        s.log = platform::read_key();
    } else {
        flush_output();
        s.log = read_piped_char();
    }
}
