// The user's own folder beside the installation's files: a prompt template, a start-up script
// and plug-ins of this user's alone.
#pragma once

#include <string>

#include "shell_state.hpp"

// Finds the user's folder and its plug-in folder and keeps in `s` those that may be used. With
// no folder this is one look at the file system; a folder that may not be used gets one line
// on standard error, and the shell goes on without it.
void find_user_dir(shell_state& s);

// Whether the user's plug-in file at `path` (for a Python plug-in its index.py) may run: it, the
// folders above it and what a link leads to can be changed by this user alone. One that may not
// gets the folder's line when it is to `say` so.
bool user_plugin_usable(const shell_state& s, const std::string& path, bool say);

// Reads the prompt template: the user's zsh.rc when there is one, else the installation's. A
// user's file that cannot be used or read gets its fault line, and the installation's is read
// in its place, so no file of the user's can keep the shell from starting.
bool read_prompt_template(const shell_state& s, std::string& text, std::string& err);

// Runs the user's bashrc.sh as the installation's start-up script runs, after it.
void run_user_startup(shell_state& s);

// For `help`: the user's plug-in folder and the plug-ins in it that run, one a line; nothing
// when there are none.
void print_user_plugins(const shell_state& s);
