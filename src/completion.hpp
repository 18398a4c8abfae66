// Tab completion at the prompt: the word before the cursor and what it may become.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/builtins.hpp"
#include "editor/match_list.hpp"
#include "shell_state.hpp"

// The word the cursor stands at the end of.
struct completion_word {
    std::size_t start = 0;  // byte offset in the line where the word begins
    std::string value;      // its text with the quotes taken out
    bool command = false;   // first word of its segment
    bool quoted = false;    // the word holds a double quote
    // What the segment's command word takes, when the word is an argument of a built-in; the
    // argument of a one-path built-in is its whole rest, blanks included.
    argument_kind argument = argument_kind::text;
};

// Finds the word that ends at the cursor; `before` is the line up to the cursor.
completion_word word_before_cursor(std::string_view before);

// The plug-ins in `dir` (<word>.<extensions_file> files and <word>/index.py folders) whose
// names begin with `prefix`, in the folder's order.
void add_plugin_names(const shell_state& s, const std::string& dir, std::string_view prefix,
                      std::vector<std::string>& out);

// What the word may become, sorted: command names, paths (folders end in "/") of the kind the
// command takes, or colour codes.
std::vector<std::string> completion_matches(const shell_state& s, const completion_word& word);

// The longest text every match begins with.
std::string common_prefix(const std::vector<std::string>& matches);

// The text that replaces the word: inside double quotes when it holds a blank or was typed
// quoted; a `finished` match gets its closing quote, and a blank after it unless it is a folder.
std::string completion_text(std::string_view match, bool quoted, bool finished);

// The name a match is listed under: its last path component.
std::string_view listed_name(std::string_view match);

// What Tab does with the line up to the cursor.
completion complete(const shell_state& s, std::string_view before);
