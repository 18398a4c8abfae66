// Loading the installation's files: language pack, configuration, logos and user name.
#pragma once

#include <string>
#include <string_view>

#include "shell_state.hpp"

// The two-letter language code of a locale name ("ru_RU.UTF-8" gives "ru"), "" when it has none.
std::string language_code(std::string_view locale_name);

// The key of cmd/os.json that holds the running system's logo.
std::string_view logo_key(bool windows, std::string_view system_name);

// Copies the matching language pack over config.json, then loads config.json and cmd/os.json.
bool load_config(shell_state& s, std::string& err);

// The user name: the login name, or the whole content of cmd/sub.name when it is not empty.
bool load_user_name(shell_state& s, std::string& err);
