// Fuzz target: a script file through run_script, beside the script fixtures it may call.
#include "harness.hpp"
#include "script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file(fuzz::the_sandbox().work + "/fuzz.sh", fuzz::text_of(data, size));
    shell_state s = fuzz::loaded_shell();
    fuzz::run_input([&] { run_script(s, "fuzz.sh"); });
    return 0;
}
