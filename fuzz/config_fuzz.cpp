// Fuzz target: the installation's JSON files as start-up loads them. Each input is tried as
// config.json, as cmd/os.json and as the language pack that start-up copies over config.json.
#include <string>

#include "config.hpp"
#include "harness.hpp"

namespace {

// One way to try the input: the path under the installation that it is written to, and the LANG
// value in force while the configuration loads.
struct file_case {
    const char* file;
    const char* locale;
};

constexpr file_case cases[] = {
    {"config.json", "C"},
    {"cmd/os.json", "C"},
    {"lang/xx.json", "xx_XX.UTF-8"},
};

// Turns each "\r\n" pair and each lone "\r" into one "\n": "a\r\nb\r\rc" becomes "a\nb\n\nc".
std::string normalized(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& main = fuzz::the_sandbox().main;
    // Read once, before any input overwrites the files, so that each case can be undone with the
    // installed text.
    static const std::string config = fuzz::read_file(main + "/config.json");
    static const std::string os = fuzz::read_file(main + "/cmd/os.json");
    std::string_view text = fuzz::text_of(data, size);
    for (const file_case& c : cases) {
        fuzz::write_file(main + "/" + c.file, text);
        setenv("LANG", c.locale, 1);
        shell_state s;
        s.main = main;
        std::string err;
        bool loaded = load_config(s, err);
        fuzz::check(loaded || !err.empty(), "a failed load says why");
        fuzz::check(err.find('\n') == std::string::npos, "the reason is one line");
        if (c.locale != std::string_view("C"))
            fuzz::check(fuzz::read_file(main + "/config.json") == normalized(text),
                        "the pack is copied over config.json with only its line breaks changed");
        // Both files go back whichever case ran: the pack case changes config.json too, and the
        // next case must not start from fuzzed text.
        fuzz::write_file(main + "/config.json", config);
        fuzz::write_file(main + "/cmd/os.json", os);
    }
    // The last case leaves its pack behind; the next input's first cases run without it.
    std::remove((main + "/lang/xx.json").c_str());
    setenv("LANG", "C", 1);
    return 0;
}
