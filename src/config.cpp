// Loading the installation's files: language pack, configuration, logos and user name.
#include "config.hpp"

#include <nlohmann/json.hpp>

#include "platform.hpp"
#include "text_rules.hpp"

using nlohmann::json;

namespace {

std::string fault(const std::string& path, std::string_view what) {
    return "duet: " + path + ": " + std::string(what);
}

bool parse_object(const std::string& path, const std::string& text, json& out, std::string& err) {
    try {
        out = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        auto at = what.find("parse error ");
        std::string reason = at == std::string::npos ? what : what.substr(at + 12);
        err = fault(path, "invalid JSON " + reason);
        return false;
    }
    if (!out.is_object()) {
        err = fault(path, "is not a JSON object");
        return false;
    }
    return true;
}

// Copies the string under `key` of `obj`; `name` is the key as the error line shows it.
bool take_string(const json& obj, const char* key, const std::string& name, std::string& out,
                 const std::string& path, std::string& err) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        err = fault(path, "missing key \"" + name + "\"");
        return false;
    }
    if (!it->is_string()) {
        err = fault(path, "key \"" + name + "\" is not a string");
        return false;
    }
    out = it->get_ref<const std::string&>();
    return true;
}

bool take_object(const json& obj, const char* key, const json*& out, const std::string& path,
                 std::string& err) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        err = fault(path, "missing key \"" + std::string(key) + "\"");
        return false;
    }
    if (!it->is_object()) {
        err = fault(path, "key \"" + std::string(key) + "\" is not an object");
        return false;
    }
    out = &*it;
    return true;
}

struct message_field {
    const char* key;
    std::string messages::*field;
};

constexpr message_field message_fields[] = {
    {"wrong_arg", &messages::wrong_arg},
    {"wrong_file", &messages::wrong_file},
    {"wrong_file2", &messages::wrong_file2},
    {"sound_error", &messages::sound_error},
    {"sound_help", &messages::sound_help},
    {"sound_help2", &messages::sound_help2},
    {"cd_error", &messages::cd_error},
    {"ls_error", &messages::ls_error},
    {"tree", &messages::tree},
    {"lang", &messages::lang},
    {"what", &messages::what},
    {"grep", &messages::grep},
    {"secret2", &messages::secret2},
    {"pause", &messages::pause},
    {"error", &messages::error},
    {"python_error", &messages::python_error},
    {"secret", &messages::secret},
};

bool take_config(const json& root, config& c, const std::string& path, std::string& err) {
    const json* help = nullptr;
    const json* message = nullptr;
    if (!take_string(root, "title", "title", c.title, path, err) ||
        !take_object(root, "help", help, path, err) ||
        !take_string(*help, "file", "help.file", c.help_file, path, err) ||
        !take_string(*help, "command", "help.command", c.help_command, path, err) ||
        !take_string(root, "extensions_file", "extensions_file", c.extensions_file, path, err) ||
        !take_string(root, "execution", "execution", c.execution, path, err) ||
        !take_object(root, "message", message, path, err))
        return false;
    for (const auto& f : message_fields) {
        std::string name = std::string("message.") + f.key;
        if (!take_string(*message, f.key, name, c.message.*f.field, path, err)) return false;
    }
    for (std::size_t i = 0; i < c.message.color.size(); ++i) {
        std::string key = "color" + std::to_string(i + 1);
        if (!take_string(*message, key.c_str(), "message." + key, c.message.color[i], path, err))
            return false;
    }
    return true;
}

// Writes the pack's text over config.json; a read-only installation keeps the pack's text only.
void copy_pack(const std::string& config_path, const std::string& text) {
    std::string out = text;
    if (platform::line_break() != "\n") replace_all(out, "\n", platform::line_break());
    std::string ignored;
    platform::replace_file(config_path, out, ignored);
}

}  // namespace

std::string language_code(std::string_view name) {
    std::size_t end = name.find_first_of("._-@");
    std::string_view language = name.substr(0, end);
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (language.size() < 2 || !letter(language[0]) || !letter(language[1]) || language == "POSIX")
        return {};
    std::string code(language.substr(0, 2));
    for (char& c : code) c = static_cast<char>(c | 0x20);
    return code;
}

std::string_view logo_key(bool windows, std::string_view system_name) {
    if (windows) return "win";
    std::string lower(system_name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    return lower == "darwin" ? "mac" : "linux";
}

bool read_text(const std::string& path, std::string& text, std::string& err) {
    std::string reason;
    if (!platform::read_file(path, text, reason)) {
        err = fault(path, reason);
        return false;
    }
    normalize_line_breaks(text);
    return true;
}

bool load_config(shell_state& s, std::string& err) {
    std::string config_path = s.main + "/config.json";
    std::string text;
    bool have_text = false;
    std::string code = language_code(platform::locale_name());
    if (!code.empty()) {
        std::string pack = s.main + "/lang/" + code + ".json";
        if (platform::exists(pack)) {
            if (!read_text(pack, text, err)) return false;
            copy_pack(config_path, text);
            have_text = true;
        }
    }
    if (!have_text && !read_text(config_path, text, err)) return false;
    json root;
    if (!parse_object(config_path, text, root, err) || !take_config(root, s.data, config_path, err))
        return false;

    std::string os_path = s.main + "/cmd/os.json";
    json logos;
    if (!read_text(os_path, text, err) || !parse_object(os_path, text, logos, err)) return false;
    std::string key(logo_key(platform::windows(), platform::system_name()));
    return take_string(logos, key.c_str(), key, s.data.logo, os_path, err);
}

bool load_user_name(shell_state& s, std::string& err) {
    std::string name;
    if (!read_text(s.main + "/cmd/sub.name", name, err)) return false;
    s.data.username = name.empty() ? platform::login_name() : name;
    return true;
}
