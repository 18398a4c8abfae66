// The edited line on a real terminal's screen (tmux): wrapped rows, wide characters, and a
// window resized while a line is typed, read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"

namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string sh_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A tmux server of the test's own, with the shell in its one window.
struct screen {
    std::string tmux = "tmux -L duet-test-" + std::to_string(getpid()) + " ";
    screen(const test::installation& inst, int columns) {
        std::string shell = "cd " + sh_quote(inst.work.string()) +
                            " && exec env HOME=" + sh_quote(inst.work.string()) +
                            " LANG=C.UTF-8 TERM=screen " + sh_quote((inst.dir / "duet").string());
        run(tmux + "new-session -d -x " + std::to_string(columns) + " -y 12 " + sh_quote(shell));
    }
    ~screen() { run(tmux + "kill-server 2>/dev/null"); }
    void keys(const std::string& text) { run(tmux + "send-keys -l " + sh_quote(text)); }
    void key(const std::string& name) { run(tmux + "send-keys " + name); }
    void resize(int columns) { run(tmux + "resize-window -x " + std::to_string(columns)); }
    std::string rows() { return run(tmux + "capture-pane -p"); }
    // Waits until the screen shows `text` (a safety timeout only) and returns the screen.
    std::string await(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string shown;
        while ((shown = rows()).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "no " << text << " on the screen:\n" << shown;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return shown;
    }
};

// How a terminal `columns` wide lays out text of one-column characters and CJK characters
// (three UTF-8 bytes, two columns); a wide character that does not fit goes to the next row.
std::string laid_out(const std::string& text, int columns) {
    std::string out, row;
    int col = 0;
    for (std::size_t i = 0; i < text.size();) {
        bool wide = static_cast<unsigned char>(text[i]) >= 0xE0;
        std::size_t len = wide ? 3 : 1;
        int w = wide ? 2 : 1;
        if (col + w > columns) {
            out += row + "\n";
            row.clear();
            col = 0;
        }
        row += text.substr(i, len);
        col += w;
        i += len;
    }
    return out + row + "\n";
}

TEST(editor_screen, a_wrapped_line_with_wide_characters_survives_resizes) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is missing";
    test::installation inst;
    screen sc(inst, 40);
    sc.await("PROMPT>");
    std::string line =
        "echo one-two-three-four-\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b"
        "\xe4\xba\x94\xe5\x85\xad\xe4\xb8\x83\xe5\x85\xab-five-six-seven-eight";
    sc.keys(line);
    sc.await("eight");
    std::string typed = "PROMPT> " + line;
    EXPECT_EQ(sc.rows(), "\n" + laid_out(typed, 40) + std::string(12 - 1 - 2, '\n'));
    for (int columns : {29, 31, 52}) {
        sc.resize(columns);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string shown = sc.rows();
        // The line shows once, wrapped at the new width, and nothing of an old drawing stays.
        EXPECT_NE(shown.find(laid_out(typed, columns)), std::string::npos)
            << columns << " columns:\n"
            << shown;
        EXPECT_EQ(shown.find("PROMPT>"), shown.rfind("PROMPT>")) << shown;
    }
    sc.key("Left");  // editing goes on in the middle, on the right row
    sc.keys("!");
    sc.key("Enter");
    sc.await("seven-eigh!t\n");
}

}  // namespace
