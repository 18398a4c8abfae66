// Tab completion at the prompt: the word before the cursor, what it may become, and the text that
// its reader (a built-in word, the POSIX shell or cmd.exe) takes back as exactly that name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/builtins.hpp"
#include "editor/match_list.hpp"
#include "prompt/lookup.hpp"
#include "shell_state.hpp"

// Who reads the completed word.
enum class completion_target {
    builtin,  // a built-in word: quote characters are removed, a one-path argument trimmed
    sh,       // the POSIX shell
    cmd,      // the Windows command processor
};

// The word the cursor stands at the end of.
struct completion_word {
    std::size_t start = 0;  // byte offset in the line where the word begins
    std::string value;      // its text as its reader takes it, the quotes taken out
    // Bytes at the start of `value`, typed the same, that stay as they are: a "~/" or "$NAME/"
    // that the shell expands.
    std::size_t kept = 0;
    bool command = false;   // a command name goes here
    bool first = false;     // the first word of its segment, which the dispatcher resolves
    bool variable = false;  // "$NAME" being typed: `value` is "$" and the name so far
    bool quoted = false;    // built-in words: the word holds a double quote
    // Windows: "\" separates path components as "/" does, and a drive's root ("C:\") is a
    // folder to complete.
    bool windows = false;
    completion_target target = completion_target::builtin;
    // What the segment's command word takes, when the word is an argument of a built-in; the
    // argument of a one-path built-in is its whole rest, blanks included.
    argument_kind argument = argument_kind::text;
};

// Finds the word that ends at the cursor; `before` is the line up to the cursor. Its reader and
// its path separators are those of the system the shell runs on, or of Windows when `windows`.
completion_word word_before_cursor(std::string_view before);
completion_word word_before_cursor(std::string_view before, bool windows);

// A typed path cut after its last separator ("/", and "\" too on Windows): the folder part with
// that separator, the start of the name after it, and the separator a folder completed here ends
// in: the last one typed, else the system's own.
struct typed_path {
    std::string_view folder, name;
    char separator = '/';
};
typed_path split_typed_path(std::string_view typed, bool windows);
// A drive alone, as "C:" (Windows only): completed as its root, "C:\".
bool drive_alone(std::string_view typed, bool windows);

// Whether Windows starts a file of this name as a program: its extension, in any case, is one of
// `extensions` (PATHEXT's, lower case, as `program_extensions` gives them).
bool runs_by_extension(std::string_view name, const std::vector<std::string>& extensions);

// What the word may become, sorted: command names, variables, paths (folders end in a separator,
// see `split_typed_path`) of the kind the command takes, or colour codes.
std::vector<std::string> completion_matches(const shell_state& s, lookup_cache& cache,
                                            const completion_word& word);

// The longest text every match begins with.
std::string common_prefix(const std::vector<std::string>& matches);

// The text that replaces the word for its reader; a `finished` match is closed and gets a blank
// after it, a folder "/" alone.
std::string completion_text(const completion_word& word, std::string_view match, bool finished);

// Why a name is not inserted.
enum class refused {
    no,          // it is
    control,     // a line break or another control character, or bytes that are no UTF-8
    split,       // "&&", where the line is split whatever the quotes
    quote,       // a quote character, which a built-in word removes
    unreadable,  // anything else its reader would not take back as the name
};
// Whether `text`, written for the word's reader, is read back as `match`, or why not.
refused refusal(const completion_word& word, std::string_view match, std::string_view text,
                bool finished);
// The line below a list that says why a name in it was not inserted, in the user's language.
const std::string& refusal_note(const messages& m, refused why);

// Where the first control character (C0, DEL, C1) or byte that is no UTF-8 stands in `text`;
// npos when there is none.
std::size_t first_control(std::string_view text);

// The name a match is listed under: its last path component ("\" separates them too on
// Windows).
std::string_view listed_name(std::string_view match, bool windows);

// What Tab does with the line up to the cursor. Folder listings come from `cache`, waited for
// within a budget of this Tab's own.
completion complete(const shell_state& s, lookup_cache& cache, std::string_view before);
