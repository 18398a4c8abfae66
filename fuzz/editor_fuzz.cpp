// Fuzz target: a byte stream drives the line editor as a terminal would, keys and pastes with
// resizes, interrupts and stops between them (the marks of terminal.hpp), on a recording
// terminal. The first byte chooses the terminal: one that cannot move the cursor, and whether
// standard output is the terminal too. History, suggestions and completion come from fixed
// entries and names; the screen model checks itself after every draw (DUET_SCREEN_CHECKS), and
// libvterm, fed every byte written, must show the line after every key (tests/emulator).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_session.hpp"
#include "editor/line_editor.hpp"
#include "terminal.hpp"
#include "watch.hpp"

namespace {

constexpr std::string_view entries =
    "ls -la\n"
    "cd docs && ls\n"
    "echo \xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d"
    "\xf0\x9f\x91\xa7 e\xcc\x81\n"
    "git commit -m 'a message long enough to wrap on a narrow window, and further still'\n"
    "color 1e\n"
    "echo %RANDOM%\ttab\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const editor_hooks hooks = emulator::sample_hooks();
    auto& t = fuzz::the_terminal();
    t = {};
    t.attached = true;
    t.moves_cursor = (data[0] & 7) != 0;
    t.stdout_shown = (data[0] & 8) == 0;
    t.input = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
    emulator::watch w(t);
    w.mismatch = [](const std::string& fault) {
        std::fprintf(stderr, "the terminal does not show the line: %s\n", fault.c_str());
        __builtin_trap();
    };
    std::unique_ptr<line_editor> e(new_line_editor(nullptr));
    history& h = editor_history(*e);
    h.opened = true;  // no file: the entries live as long as the editor
    h.entries.add_lines(entries);
    const std::string prompts[] = {"> ", "\x1b[32mduet\x1b[0m \xe4\xbd\xa0 $ ", "above\nbelow> ",
                                   ""};
    // Each line read, until the input ends and the lines of a paste have all come back.
    for (std::size_t n = 0; n < 2 * size + 8; ++n) {
        std::string line;
        bool available = true;
        read_status got = edit_line(*e, hooks, prompts[n % 4], line, available);
        if (!available) __builtin_trap();
        if (got == read_status::line && line.find('\n') != std::string::npos) __builtin_trap();
        if (t.output.size() > (1 << 20)) w.drop_output();
        if (got == read_status::closed && t.input.empty() && e->queued.empty()) break;
        if (got == read_status::interrupted) drop_pasted_lines(*e);
        // The shell's line breaks after a line or an interrupt.
        if (got == read_status::line || got == read_status::interrupted) w.write("\r\n\r\n");
    }
    t.attached = false;
    return 0;
}
