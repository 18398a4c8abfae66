// Command texts that the POSIX shell would run as one plain program, and the environment that
// dash hands such a program, so the platform layer can start it without the shell in between.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The words of a text that /bin/sh would run as one program found on PATH or by its path: only
// letters, digits, blanks, tabs and / . _ - + , : @, and a first word that is no reserved word
// or built-in of a POSIX shell (`true` and `false` alone excepted). False for any other text.
bool plain_command(std::string_view text, std::vector<std::string>& words);

// A reserved word or built-in of a POSIX shell: what /bin/sh answers itself.
bool shell_word(std::string_view word);

// The environment in the order in which dash passes it to a program, with `pwd_entry` ("PWD=...")
// in place of any PWD. Every entry of `env` and `pwd_entry` must end in a NUL, as the system's
// own entries do. False when dash would change an entry itself (names that are no shell names,
// a name given twice, IFS, PPID, OPTIND, LINENO): the shell must then run the program.
bool shell_environment(const std::vector<std::string_view>& env, std::string_view pwd_entry,
                       std::vector<std::string_view>& out);
