// Loading the installation's files: language pack, configuration, logos and user name.
#include "config.hpp"

// Strings and white space are scanned sixteen bytes at a time.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "output.hpp"
#include "platform/platform.hpp"
#include "text/utf8.hpp"
#include "text_file.hpp"
#include "text_rules.hpp"

namespace {

// A value the shell needs from a JSON file: where it sits, where it goes, and what the file held.
struct wanted {
    std::string_view group;  // the object at the top level that holds it, "" for the top level
    std::string_view key;
    std::string* out;  // the string's destination; nullptr for a group, which must be an object
    enum { absent, right, wrong } found = absent;
    bool optional = false;  // a pack may leave it out, and the default stays
};

// Reads a JSON text event by event and keeps only the wanted values, so no tree is built for a
// file that is read once. Repeated keys behave as in a tree: the last one counts.
struct collector : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, collector> {
    using size_type = rapidjson::SizeType;
    enum kind { text, object, other };

    // Objects and arrays are read by recursion, one level of the reader's stack for each.
    static constexpr std::size_t deepest = 1000;

    std::vector<wanted>& fields;
    std::size_t depth = 0;
    bool root_object = false;
    bool too_deep = false;
    bool escapes = false;            // the text holds \u escapes, which may name half a pair
    const char* bad_text = nullptr;  // a string or key with half a surrogate pair in it
    std::string_view group;          // the wanted group we are inside, at depth 2
    wanted* pending = nullptr;       // the wanted value whose key was just read
    std::size_t hint = 0;            // files list their keys in our order: search from here

    explicit collector(std::vector<wanted>& f) : fields(f) {}

    wanted* find(std::string_view in, std::string_view key) {
        for (std::size_t n = 0; n < fields.size(); ++n) {
            wanted& w = fields[(hint + n) % fields.size()];
            if (w.key == key && w.group == in) {
                hint = (hint + n + 1) % fields.size();
                return &w;
            }
        }
        return nullptr;
    }
    void settle(kind k) {
        if (!pending) return;
        bool ok = pending->out ? k == text : k == object;
        pending->found = ok ? wanted::right : wanted::wrong;
        if (ok && !pending->out) {
            group = pending->key;
            for (wanted& w : fields)  // a repeated group replaces the earlier one whole
                if (w.group == group) w.found = wanted::absent;
        }
        pending = nullptr;
    }
    // A \u escape may name half of a surrogate pair on its own, which the reader writes as the
    // three bytes ED A0..BF: no UTF-8, like a bad byte in the file.
    bool readable(std::string_view s) {
        if (!escapes) return true;
        for (std::size_t at = s.find('\xED'); at != std::string_view::npos && at + 1 < s.size();
             at = s.find('\xED', at + 1)) {
            if ((static_cast<unsigned char>(s[at + 1]) & 0xE0) == 0xA0) {
                bad_text = s.data();
                return false;
            }
        }
        return true;
    }

    // Null, booleans and numbers.
    bool Default() {
        settle(other);
        return true;
    }
    bool RawNumber(const char*, size_type, bool) { return Default(); }
    bool String(const char* s, size_type size, bool) {
        std::string_view value(s, size);
        if (!readable(value)) return false;
        if (pending && pending->out) pending->out->assign(value);
        settle(text);
        return true;
    }
    bool nest() {
        too_deep = ++depth > deepest;
        return !too_deep;
    }
    bool StartObject() {
        if (depth == 0) root_object = true;
        settle(object);
        return nest();
    }
    bool EndObject(size_type) {
        if (--depth == 1) group = {};
        return true;
    }
    bool StartArray() {
        settle(other);
        return nest();
    }
    bool EndArray(size_type) {
        --depth;
        return true;
    }
    bool Key(const char* s, size_type size, bool) {
        std::string_view key(s, size);
        if (!readable(key)) return false;
        pending = depth == 1                     ? find("", key)
                  : depth == 2 && !group.empty() ? find(group, key)
                                                 : nullptr;
        return true;
    }
};

// "line L, column C" of a byte offset, both counted from 1.
std::string position(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t at = text.find('\n'); at < offset; at = text.find('\n', at + 1)) {
        ++line;
        line_start = at + 1;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

// Parses `text`, an object, and fills `fields`; `err` names the first fault. The reader stops at
// the first NUL byte, as at the end of the text; numbers are only checked, never converted, and
// nesting is bounded, so no file can exhaust the stack.
bool parse_fields(const std::string& path, const std::string& text, std::vector<wanted>& fields,
                  std::string& err) {
    // The JSON reader would skip a byte-order mark; read as text it is a character like any other.
    if (starts_with(text, "\xEF\xBB\xBF")) {
        err = fault_line(
            path, "invalid JSON at line 1, column 1: a byte-order mark stands before the value");
        return false;
    }
    // Strings are decoded where they stand, in a copy: `text` stays as it was for the position of
    // a fault. The NUL bytes after it cover every 16-byte block the scans may read.
    std::string buffer(text.size() + 16, '\0');
    text.copy(buffer.data(), text.size());
    collector c(fields);
    c.escapes = text.find("\\u") != std::string::npos;
    rapidjson::Reader reader;
    rapidjson::InsituStringStream in(buffer.data());
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::ParseResult parsed = reader.Parse<flags>(in, c);
    // Bytes that are no UTF-8 are looked for once in all that was read: outside a string the
    // reader stops at such a byte itself, so one found before where it stopped is in a string.
    std::size_t read = parsed.IsError() ? parsed.Offset() : std::strlen(text.c_str());
    std::size_t bad_byte = utf8_invalid_at(std::string_view(text).substr(0, read));
    if (bad_byte != std::string_view::npos) {
        err = fault_line(
            path, "invalid JSON at " + position(text, bad_byte) + ": " +
                      rapidjson::GetParseError_En(rapidjson::kParseErrorStringInvalidEncoding));
        return false;
    }
    if (parsed.IsError()) {
        std::size_t at = parsed.Offset();
        if (c.too_deep) {
            err = fault_line(path, "nested deeper than " + std::to_string(c.deepest) +
                                       " levels at " + position(text, at - 1));
            return false;
        }
        auto code = parsed.Code();
        if (c.bad_text) {
            at = static_cast<std::size_t>(c.bad_text - buffer.data());
            code = rapidjson::kParseErrorStringInvalidEncoding;
        }
        // The reader calls a text whose first character begins no value ("}") empty.
        if (code == rapidjson::kParseErrorDocumentEmpty && at < text.size() && text[at] != '\0')
            code = rapidjson::kParseErrorValueInvalid;
        err = fault_line(path, "invalid JSON at " + position(text, at) + ": " +
                                   rapidjson::GetParseError_En(code));
        return false;
    }
    if (!c.root_object) {
        err = fault_line(path, "is not a JSON object");
        return false;
    }
    for (const wanted& w : fields) {
        if (w.found == wanted::right || (w.optional && w.found == wanted::absent)) continue;
        std::string name =
            w.group.empty() ? std::string(w.key) : std::string(w.group) + "." + std::string(w.key);
        if (w.found == wanted::absent)
            err = fault_line(path, "missing key \"" + name + "\"");
        else
            err = fault_line(
                path, "key \"" + name + (w.out ? "\" is not a string" : "\" is not an object"));
        return false;
    }
    return true;
}

// Every value of config.json, in the order the faults are reported.
std::vector<wanted> config_fields(config& c) {
    std::vector<wanted> fields{
        {"", "title", &c.title},
        {"", "help", nullptr},
        {"help", "file", &c.help_file},
        {"help", "command", &c.help_command},
        {"", "extensions_file", &c.extensions_file},
        {"", "execution", &c.execution},
        {"", "message", nullptr},
    };
    messages& m = c.message;
    fields.reserve(fields.size() + 17 + m.color.size());
    for (auto [key, out] : {std::pair{"wrong_arg", &m.wrong_arg},
                            {"wrong_file", &m.wrong_file},
                            {"wrong_file2", &m.wrong_file2},
                            {"sound_error", &m.sound_error},
                            {"sound_help", &m.sound_help},
                            {"sound_help2", &m.sound_help2},
                            {"cd_error", &m.cd_error},
                            {"ls_error", &m.ls_error},
                            {"tree", &m.tree},
                            {"lang", &m.lang},
                            {"what", &m.what},
                            {"grep", &m.grep},
                            {"secret2", &m.secret2},
                            {"pause", &m.pause},
                            {"error", &m.error},
                            {"python_error", &m.python_error},
                            {"secret", &m.secret}})
        fields.push_back({"message", key, out});
    static constexpr std::string_view colors[] = {
        "color1",  "color2",  "color3",  "color4",  "color5",  "color6",  "color7",
        "color8",  "color9",  "color10", "color11", "color12", "color13", "color14",
        "color15", "color16", "color17", "color18", "color19", "color20"};
    for (std::size_t i = 0; i < m.color.size(); ++i)
        fields.push_back({"message", colors[i], &m.color[i]});
    for (auto [key, out] : {std::pair{"search", &m.search},
                            {"more", &m.more},
                            {"failed_search", &m.failed_search},
                            {"quote_note", &m.quote_note},
                            {"control_note", &m.control_note},
                            {"split_note", &m.split_note},
                            {"unreadable_note", &m.unreadable_note}})
        fields.push_back({"message", key, out, wanted::absent, true});
    return fields;
}

// Writes the pack's text over config.json; a read-only installation keeps the pack's text only.
// A config.json that already holds those bytes is left as it is, so most starts write nothing.
void copy_pack(const std::string& config_path, const std::string& text) {
    std::string out = text;
    if (platform::line_break() != "\n") replace_all(out, "\n", platform::line_break());
    std::string current, ignored;
    if (platform::read_file(config_path, current, ignored) && current == out) return;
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
    // In an installation that every user of the system shares, config.json holds the language of
    // whoever started last under a pack's locale; a locale that names no language reads the
    // English pack instead, as it is, and leaves config.json alone.
    std::string read_path = config_path;
    if (code.empty() && platform::exists(s.main + "/shared") &&
        platform::exists(s.main + "/lang/en.json"))
        read_path = s.main + "/lang/en.json";
    if (!have_text && !read_text(read_path, text, err)) return false;
    std::vector<wanted> fields = config_fields(s.data);
    if (!parse_fields(have_text ? config_path : read_path, text, fields, err)) return false;

    std::string os_path = s.main + "/cmd/os.json";
    std::vector<wanted> logo{
        {"", logo_key(platform::windows(), platform::system_name()), &s.data.logo}};
    return read_text(os_path, text, err) && parse_fields(os_path, text, logo, err);
}

bool load_user_name(shell_state& s, std::string& err) {
    std::string name;
    if (!read_text(s.main + "/cmd/sub.name", name, err)) return false;
    s.data.username = name.empty() ? platform::login_name() : name;
    return true;
}
