// Fuzz target: arguments of the color built-in, one per input line, each seeing the slots the
// one before left.
#include <string>

#include "builtins/builtins.hpp"
#include "harness.hpp"

namespace {

// A slot holds a colour sequence from the code table or the invalid marker.
bool valid_slot(const std::string& slot, bool back) {
    if (slot == "error") return true;
    for (int p : {30, 31, 32, 33, 34, 35, 36, 37, 90})
        if (slot == "\x1b[" + std::to_string(back ? p + 10 : p) + "m") return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::text_of(data, size);
    shell_state s = fuzz::loaded_shell();
    fuzz::run_input([&] {
        for (std::size_t start = 0; start <= input.size();) {
            std::size_t end = std::min(input.find('\n', start), input.size());
            std::string text = "color" + std::string(input.substr(start, end - start));
            std::string_view view = text;
            builtin_color(s, segment{view, view.substr(0, 5), view.substr(5)});
            fuzz::check(valid_slot(s.fore, false), "fore holds a text colour or the marker");
            fuzz::check(valid_slot(s.back, true), "back holds a background colour or the marker");
            start = end + 1;
        }
    });
    return 0;
}
