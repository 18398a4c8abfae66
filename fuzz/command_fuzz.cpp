// Fuzz target: one command line through cmd_load and command, then the prompt it leaves.
#include "harness.hpp"
#include "runner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line = fuzz::text_of(data, size);
    shell_state s = fuzz::loaded_shell();
    fuzz::run_input([&] {
        cmd_load(s, line);
        current_prompt(s);
    });
    return 0;
}
