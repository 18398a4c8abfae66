// The system's command interpreter as the prompt reads it: the words it answers itself (dash's,
// bash's, any POSIX shell's, cmd.exe's), and how the POSIX shell splits, unquotes and quotes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class interpreter {
    posix,  // a POSIX shell this prompt does not know better: the words every one answers
    dash,
    bash,
    cmd,  // the Windows command processor
};

// What runs command texts here: cmd.exe on Windows, else what /bin/sh resolves to.
interpreter system_interpreter();
// The interpreter a /bin/sh whose real path is `real_path` is.
interpreter interpreter_of(std::string_view real_path);

// A keyword or built-in word of the interpreter that can begin a command.
bool own_word(interpreter sh, std::string_view word);
// A keyword after which the interpreter reads the next word as a command ("!", "{", "if"...).
bool leads_command(interpreter sh, std::string_view word);
// A word that runs the command named by its next word that is no option ("sudo", "env"...).
bool runs_next_word(std::string_view word);

// The bytes of the variable name that `text` begins with (0 when it begins with none).
std::size_t name_length(std::string_view text);
// The size of NAME in a word NAME=value that the POSIX shell takes as an assignment; 0 if none.
std::size_t assignment_name(std::string_view word);

// One word or operator of a text as the POSIX shell splits it.
struct sh_token {
    std::size_t begin = 0, end = 0;  // the bytes of the text it spans
    bool op = false;                 // an operator: a run of ; & | ( ) < > or a line break
    std::string value;               // a word with its quotes and backslashes taken out
    bool open = false;               // a quote still open at the end of the text
};
// The word or operator at or after `pos`, blanks and tabs passed over; an empty one at the end.
sh_token next_sh_token(std::string_view text, std::size_t pos);
// Every word and operator of `text`.
std::vector<sh_token> sh_tokens(std::string_view text);

// `name` as the POSIX shell reads it back as one word: characters it would read specially
// behind a backslash, or the whole in single quotes when it begins or ends with white space
// (which the dispatcher trims). `first` is the word's start, where "~" and "#" act, and
// `command` a command word, where "=" acts; without `finished` a single quote stays open.
std::string sh_quoted(std::string_view name, bool first, bool command, bool finished);
// `name` as cmd.exe reads it back: in double quotes when it holds a blank or a character that
// separates or redirects.
std::string cmd_quoted(std::string_view name, bool finished);
// The text of a word as cmd.exe reads it, its double quotes taken out.
std::string cmd_value(std::string_view word);
