// Feeds 64 MiB history files of several shapes through what the history does with its file:
// read (its newest part), a line added (appended, read back) and the file compacted. Prints the
// slowest shape, in milliseconds (median of three runs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "editor/history.hpp"

namespace {

constexpr std::size_t size = std::size_t{64} << 20;

std::string repeated(const std::string& piece) {
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() < size) text += piece;
    text.resize(size);
    return text;
}

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// The median of three runs, each timing itself.
template <typename F>
double median_ms(F&& run) {
    double ms[3] = {run(), run(), run()};
    std::sort(ms, ms + 3);
    return ms[1];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: history_feed FOLDER\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/history";
    const std::pair<const char*, std::string> shapes[] = {
        {"real lines", repeated("git commit -m 'change number 12345 of the history'\n")},
        {"one line, no break", std::string(size, 'x')},
        {"line breaks only", std::string(size, '\n')},
        {"NUL bytes", std::string(size, '\0')},
        {"two alternating one-byte lines", repeated("a\nb\n")},
        {"lines over the cap", repeated(std::string(history_line_cap + 1, 'y') + "\n")},
        {"carriage returns", repeated("ls\r\r\r\r\r\r\n")},
    };
    double worst_ms = 0;
    const char* worst = "";
    for (const auto& [name, text] : shapes) {
        double ms = median_ms([&] {
            // Writing the file is not counted: only what the shell does with it.
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
            auto start = clock_type::now();
            history h;
            h.opened = true;
            h.path = path;
            history_entries(h);
            history_add(h, "echo the newest line");
            double took = ms_since(start);
            if (h.entries.empty() || h.entries.back() != "echo the newest line") std::abort();
            return took;
        });
        if (ms > worst_ms) worst_ms = ms, worst = name;
    }
    std::printf(
        "64 MiB history file read, added to, compacted (ms, slowest: %s)\t%.1f\t-\t-\t-\t"
        "1000\t%s\n",
        worst, worst_ms, worst_ms < 1000 ? "yes" : "no");
    return 0;
}
