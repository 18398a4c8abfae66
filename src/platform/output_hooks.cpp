// The platform's way to the shell's buffered output, the same on every system.
#include <string>

#include "platform/platform.hpp"

namespace {

platform::output_hooks hooks;

}  // namespace

namespace platform {

void set_output_hooks(output_hooks h) {
    hooks = h;
}

void flush_shell_output() {
    if (hooks.flush) hooks.flush();
}

int finish_shell_output(int status) {
    return hooks.finish ? hooks.finish(status) : status;
}

void write_fault(std::string_view line) {
    flush_shell_output();
    write_output(2, std::string(line) + "\n");
}

}  // namespace platform
