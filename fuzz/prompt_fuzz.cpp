// Fuzz target: the prompt template through render_prompt; a NUL byte in the input starts the
// user name that "$user$" brings in.
#include <string>

#include "harness.hpp"
#include "runner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::text_of(data, size);
    std::size_t nul = input.find('\0');
    std::string_view layout = input.substr(0, nul);
    shell_state s = fuzz::loaded_shell();
    if (nul != std::string_view::npos) s.data.username = std::string(input.substr(nul + 1));
    s.prompt_load = fuzz::the_sandbox().root + "/prompt.rc";
    fuzz::write_file(s.prompt_load, layout);
    fuzz::run_input([&] {
        std::string err;
        fuzz::check(render_prompt(s, err), "a readable template renders");
        if (layout.find('$') == std::string_view::npos &&
            layout.find('\r') == std::string_view::npos)
            fuzz::check(s.prompt == layout, "a template without $ shows as it is");
    });
    return 0;
}
