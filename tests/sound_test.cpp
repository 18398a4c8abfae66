// The sound words end to end, and the audio player's answer to an interrupt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/platform.hpp"
#include "sound/audio.hpp"
#include "sound/audio_libraries.hpp"
#include "support.hpp"

// The player declares what it calls by hand; where the libraries' headers are installed, the
// layouts and numbers it relies on are checked against them.
#if __has_include(<SDL2/SDL_audio.h>) && __has_include(<sndfile.h>) && __has_include(<mpg123.h>)
#include <SDL2/SDL.h>
#include <mpg123.h>
#include <sndfile.h>

#include <cstddef>

namespace lib = audio_libraries;
static_assert(sizeof(lib::sdl_audio_spec) == sizeof(SDL_AudioSpec) &&
              offsetof(lib::sdl_audio_spec, samples) == offsetof(SDL_AudioSpec, samples) &&
              offsetof(lib::sdl_audio_spec, size) == offsetof(SDL_AudioSpec, size) &&
              offsetof(lib::sdl_audio_spec, callback) == offsetof(SDL_AudioSpec, callback) &&
              offsetof(lib::sdl_audio_spec, userdata) == offsetof(SDL_AudioSpec, userdata));
static_assert(lib::sdl_init_audio == SDL_INIT_AUDIO && lib::audio_s16 == AUDIO_S16SYS &&
              lib::audio_f32 == AUDIO_F32SYS);
static_assert(sizeof(lib::sndfile_info) == sizeof(SF_INFO) &&
              offsetof(lib::sndfile_info, channels) == offsetof(SF_INFO, channels) &&
              offsetof(lib::sndfile_info, samplerate) == offsetof(SF_INFO, samplerate) &&
              lib::sndfile_read == SFM_READ && sizeof(sf_count_t) == sizeof(std::int64_t));
static_assert(lib::mpg123_add_flags == MPG123_ADD_FLAGS && lib::mpg123_quiet == MPG123_QUIET &&
              lib::mpg123_force_float == MPG123_FORCE_FLOAT &&
              lib::mpg123_enc_float_32 == MPG123_ENC_FLOAT_32 && lib::mpg123_ok == MPG123_OK);
#endif

namespace {

using samples = std::vector<std::int16_t>;
constexpr int rate = 44100;

const std::string sound_help =
    "Usage: playsound FILE (a .wav or .mp3 file, played in the background)\n";
const std::string sound_help2 = "Usage: playsound2 FILE (a .wav or .mp3 file, played to its end)\n";
const std::string sound_error = ": no such sound file.\n";
const std::string wrong_file = "This file type is not supported.\n";

samples sine(double seconds, double freq, double amplitude, int at = rate) {
    samples out(static_cast<std::size_t>(seconds * at));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(amplitude * 32767 * std::sin(2 * M_PI * freq * i / at));
    return out;
}

// A steady level: mixed sounds add up, so the output shows which of them are playing.
samples level(double seconds, std::int16_t value, int at = rate) {
    return samples(static_cast<std::size_t>(seconds * at), value);
}

std::string little_endian(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

// The header of a mono 16-bit WAV file holding `frames` frames.
std::string wav_header(std::size_t frames, int at = rate) {
    auto le = little_endian;
    auto data = static_cast<std::uint32_t>(frames * 2);
    auto r = static_cast<std::uint32_t>(at);
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(r, 4) +
           le(r * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4);
}

std::string wav_data(const samples& s) {
    std::string out;
    for (std::int16_t v : s) out += little_endian(static_cast<std::uint16_t>(v), 2);
    return out;
}

// A mono 16-bit WAV file.
std::string wav(const samples& s, int at = rate) {
    return wav_header(s.size(), at) + wav_data(s);
}

// An MP3 stream of `seconds` seconds: a tone of one second, encoded once without the encoder's
// tag and bit reservoir, so that its frames stand alone and can be repeated as often as needed.
std::string mp3(int seconds, double amplitude, const test::installation& inst) {
    constexpr int low_rate = 8000;
    inst.write_work("block.wav", wav(sine(1, 440, amplitude, low_rate), low_rate));
    std::string cmd =
        "cd '" + inst.work.string() + "' && lame --quiet -t --nores block.wav block.mp3";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "lame is needed";
    std::string block = test::read_file(inst.work / "block.mp3"), out;
    for (int i = 0; i < seconds; ++i) out += block;
    return out;
}

samples read_samples(const test::fs::path& path) {
    std::string bytes = test::read_file(path);
    samples out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return out;
}

int peak(const samples& s) {
    int p = 0;
    for (std::int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

// Runs a line with SDL writing what it plays to a file: stereo 16-bit samples at `rate`.
samples played(const test::installation& inst, const std::string& line,
               std::string* out = nullptr) {
    test::fs::path file = inst.work / "played.raw";
    auto r = inst.c(line, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}});
    EXPECT_EQ(r.err, "") << line;
    if (out) *out = r.out.substr(test::title().size());
    return read_samples(file);
}

// Runs the shell under a memory limit and a timeout, and checks that it stayed within 100 MiB.
test::result bounded(const test::installation& inst, const std::vector<std::string>& args,
                     unsigned open_files = 0) {
    test::bounds b;
    b.seconds = 60;
    b.open_files = open_files;
    test::result r = test::bounded_run(inst, args, b);
    if (test::memory_limited()) {
        EXPECT_LT(r.peak_kib, 100 * 1024) << args.back();
    }
    return r;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(sound, checks_the_argument_before_playing) {
    test::installation inst;
    std::string tone = wav(sine(0.1, 440, 0.3));
    for (const char* name : {"tone.wav", "notes.ogg", "tone.WAV", "..wav", "noext"})
        inst.write_work(name, tone);
    struct row {
        std::string line, out;
    } rows[] = {
        {"playsound", sound_help},
        {"playsound2", sound_help2},
        {"playsound \"\" ''", sound_help},
        {"playsound gone.ogg", "gone.ogg" + sound_error},
        {"playsound2 gone.wav", "gone.wav" + sound_error},
        {"playsound notes.ogg", wrong_file},
        {"playsound2 tone.WAV", wrong_file},
        {"playsound ..wav", wrong_file},
        {"playsound noext", wrong_file},
        {"stopsound", ""},
        {"playsound2 tone.wav && stopsound", ""},
        {"playsound tone.wav && stopsound && stopsound", ""},
        {"false && playsound && playsound2 tone.wav && stopsound && echo %ERRORLEVEL%",
         sound_help + "256\n"},
    };
    for (const auto& [line, out] : rows) {
        auto r = inst.c(line);
        EXPECT_EQ(r.out, test::title() + out) << line;
        EXPECT_EQ(r.err, "") << line;
    }
}

TEST(sound, playsound2_waits_for_the_end) {
    test::installation inst;
    inst.write_work("tone.wav", wav(sine(0.6, 440, 0.3)));
    auto start = std::chrono::steady_clock::now();
    auto r = inst.c("playsound2 tone.wav && echo done");
    EXPECT_EQ(r.out, test::title() + "done\n");
    EXPECT_GE(seconds_since(start), 0.45);
}

TEST(sound, playsound_returns_while_the_sound_plays_on) {
    test::installation inst;
    inst.write_work("long.wav", wav(level(20, 3000)));
    inst.write_work("short.wav", wav(level(0.5, 5000)));
    auto start = std::chrono::steady_clock::now();
    std::string out;
    samples s = played(inst, "playsound long.wav && echo x && playsound2 short.wav", &out);
    EXPECT_EQ(out, "x\n");
    // Only the two sounds together reach this level.
    EXPECT_GT(peak(s), 7000);
    EXPECT_LT(seconds_since(start), 10);  // far less than the long sound
}

TEST(sound, stopsound_stops_only_the_last_background_sound) {
    test::installation inst;
    inst.write_work("first.wav", wav(level(20, 1000)));
    inst.write_work("second.wav", wav(level(20, 10000)));
    inst.write_work("quiet.wav", wav(level(0.6, 0)));
    samples s = played(inst,
                       "playsound first.wav && playsound second.wav && stopsound && "
                       "playsound2 quiet.wav");
    ASSERT_GT(s.size(), 4u);
    // Once stopsound has run, the first sound plays on alone (the last quarter is well after it).
    samples tail(s.end() - static_cast<std::ptrdiff_t>(s.size() / 4), s.end());
    EXPECT_GT(*std::min_element(tail.begin(), tail.end()), 900);
    EXPECT_LT(peak(tail), 1100);
}

// Past the sounds that play at once, the oldest gives way to the newest.
TEST(sound, the_oldest_sound_gives_way_to_one_too_many) {
    test::installation inst;
    inst.write_work("first.wav", wav(level(20, 1000)));
    inst.write_work("silent.wav", wav(level(20, 0)));
    inst.write_work("last.wav", wav(level(20, 2000)));
    std::string line = "playsound first.wav";
    for (std::size_t i = 1; i < audio::most_at_once; ++i) line += " && playsound silent.wav";
    samples s = played(inst, line + " && sleep 0.3 && playsound last.wav && sleep 0.6");
    auto last = std::find(s.begin(), s.end(), 2000);
    ASSERT_NE(last, s.end());
    EXPECT_NE(std::find(s.begin(), last, 1000), last);  // the first sounded until then
    samples tail(s.end() - static_cast<std::ptrdiff_t>(s.size() / 4), s.end());
    EXPECT_EQ(*std::min_element(tail.begin(), tail.end()), 2000);
    EXPECT_EQ(peak(tail), 2000);
}

TEST(sound, plays_names_with_blanks_with_and_without_quotes) {
    test::installation inst;
    inst.write_work("my tone.wav", wav(sine(0.2, 440, 0.3)));
    inst.write_work("silence.wav", wav(level(0.3, 0)));
    for (const char* line : {"playsound2 my tone.wav", "playsound2 \"my tone.wav\"",
                             "playsound my tone.wav && playsound2 silence.wav",
                             "playsound \"my tone.wav\" && playsound2 silence.wav"}) {
        std::string out;
        samples s = played(inst, line, &out);
        EXPECT_EQ(out, "") << line;
        EXPECT_GT(peak(s), 5000) << line;
    }
}

TEST(sound, decoded_wav_and_mp3_samples_reach_the_output) {
    test::installation inst;
    inst.write_work("tone.wav", wav(sine(0.5, 440, 0.5)));
    bool have_lame = std::system("command -v lame >/dev/null 2>&1") == 0;
    if (have_lame) {
        std::string cmd = "cd '" + inst.work.string() + "' && lame --quiet tone.wav tone.mp3";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    for (const char* name : {"tone.wav", "tone.mp3"}) {
        if (std::string(name) == "tone.mp3" && !have_lame) GTEST_SKIP() << "lame is not installed";
        samples s = played(inst, std::string("playsound2 ") + name);
        EXPECT_NEAR(peak(s), 16384, 3300) << name;
        // The tone's pitch survives: count the left channel's zero crossings while it sounds.
        samples left;
        for (std::size_t i = 0; i + 1 < s.size(); i += 2) left.push_back(s[i]);
        auto loud = [](std::int16_t v) { return std::abs(static_cast<int>(v)) > 8000; };
        auto first = std::find_if(left.begin(), left.end(), loud);
        auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
        ASSERT_LT(first, last) << name;
        int crossings = 0;
        for (auto it = first; it + 1 < last; ++it) crossings += (*it < 0) != (*(it + 1) < 0);
        double freq = crossings / 2.0 / (static_cast<double>(last - first) / rate);
        EXPECT_NEAR(freq, 440, 30) << name;
    }
}

// Sounds far longer than the memory the shell may use: it starts each and goes on long before it
// could have read one to its end.
TEST(sound, playsound_goes_on_before_a_long_file_is_even_read_to_its_end) {
    test::installation inst;
    constexpr int low_rate = 8000;
    // Nearly 4 GiB of samples in a sparse file (days of sound), and two hours of MP3.
    constexpr std::size_t frames = 2'000'000'000;
    inst.write_work("huge.wav", wav_header(frames, low_rate));
    test::fs::resize_file(inst.work / "huge.wav", 44 + frames * 2);
    inst.write_work("long.mp3", mp3(7200, 0.3, inst));
    for (const char* name : {"huge.wav", "long.mp3"}) {
        SCOPED_TRACE(name);
        auto r = bounded(inst, {"-c", std::string("playsound ") + name + " && echo back"});
        EXPECT_EQ(r.out, test::title() + "back\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Where a sound is expected, faults end at once in little memory: a FIFO or a device (opening one
// would wait for a writer, or read for ever), a file at a tiny sample rate (a converter would make
// hours of sound of it in one piece), and more long sounds than the shell may hold files open.
TEST(sound, faults_end_at_once_in_little_memory) {
    test::installation inst;
    for (const char* name : {"fifo.wav", "fifo.mp3"})
        ASSERT_EQ(mkfifo((inst.work / name).c_str(), 0600), 0);
    test::fs::create_symlink("/dev/zero", inst.work / "zero.wav");
    inst.write_work("onehz.wav", wav(level(4000, 4096, 1), 1));  // 8 KB, an hour at 1 Hz
    constexpr int low_rate = 8000;
    inst.write_work("long.wav", wav(level(60, 1000, low_rate), low_rate));
    std::string many;
    for (int i = 0; i < 1100; ++i) many += "playsound long.wav\n";
    inst.write_work("many.sh", many + "bash after.sh\n");
    inst.write_work("after.sh", "echo opened\n");
    auto cannot = [](const std::string& file, const std::string& why) {
        return "duet: " + file + ": cannot play: " + why + "\n";
    };
    const std::string rate_1 = "a sample rate of 1 Hz is not played";
    struct row {
        std::string fault;
        std::vector<std::string> args;
        std::string out;
        unsigned open_files;
    } rows[] = {
        {"a FIFO or a device",
         {"-c", "playsound fifo.wav && playsound2 fifo.mp3 && playsound2 zero.wav && echo after"},
         cannot("fifo.wav", "not a regular file") + cannot("fifo.mp3", "not a regular file") +
             cannot("zero.wav", "not a regular file") + "after\n",
         0},
        {"a rate of 1 Hz",
         {"-c", "playsound onehz.wav && playsound2 onehz.wav && echo after"},
         cannot("onehz.wav", rate_1) + cannot("onehz.wav", rate_1) + "after\n",
         0},
        {"1,100 long sounds under a limit of 1,024 open files",
         {"-f", "many.sh"},
         "opened\n",
         1024},
    };
    for (const auto& [fault, args, out, open_files] : rows) {
        SCOPED_TRACE(fault);
        auto r = bounded(inst, args, open_files);
        EXPECT_EQ(r.out, test::title() + out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A sound's file is held while it is read and no longer, and never by a child.
TEST(sound, sound_files_are_held_only_while_read_and_never_by_children) {
    test::installation inst;
    inst.write_work("long.wav", wav(level(60, 1000)));
    inst.write_work("short.wav", wav(level(0.1, 1000)));  // read whole as it starts
    // The shell is the parent of the interpreter it hands a command to.
    const std::string shell_files = " && /bin/ls -l /proc/$PPID/fd",
                      child_files = " && /bin/ls -l /proc/self/fd";
    struct row {
        std::string line;
        bool held;
    } rows[] = {
        {"playsound long.wav" + shell_files, true},
        {"playsound long.wav" + child_files, false},
        {"playsound short.wav" + shell_files, false},
    };
    for (const auto& [line, held] : rows) {
        auto r = inst.c(line);
        EXPECT_NE(r.out.find(" 2 -> "), std::string::npos) << line;  // the listing ran
        EXPECT_EQ(r.out.find(".wav") != std::string::npos, held) << line << r.out;
    }
}

// With nothing playing the device rests: about a second after a sound has ended the disk driver's
// file stops growing, and the next sound opens the device again, which starts a fresh file.
TEST(sound, the_device_closes_a_second_after_the_last_sound) {
    test::installation inst;
    inst.write_work("tone.wav", wav(sine(0.5, 440, 0.5)));
    std::string out;
    samples s =
        played(inst, "playsound2 tone.wav && sleep 2 && playsound2 tone.wav && sleep 2", &out);
    EXPECT_EQ(out, "");
    EXPECT_GT(peak(s), 14000);  // the second sound, in the file its device opened
    // A device that stayed open would have taken silence for the whole of both pauses.
    double seconds = static_cast<double>(s.size()) / 2 / rate;
    EXPECT_GE(seconds, 0.5);
    EXPECT_LT(seconds, 3);
}

TEST(sound, long_sounds_play_together_and_stopsound_ends_the_last) {
    test::installation inst;
    constexpr int low_rate = 8000;
    inst.write_work("steady.wav", wav(level(600, 3000, low_rate), low_rate));
    inst.write_work("tone.mp3", mp3(600, 0.25, inst));
    inst.write_work("quiet.wav", wav(level(0.5, 0)));
    samples s = played(inst,
                       "playsound steady.wav && playsound tone.mp3 && playsound2 quiet.wav && "
                       "stopsound && playsound2 quiet.wav && playsound2 quiet.wav");
    ASSERT_GT(s.size(), 4u);
    // The tone alone stays below 9000 and the level alone at 3000: only both together pass 10000.
    EXPECT_GT(peak(s), 10000);
    // After stopsound only the steady level sounds (the last quarter is well after it).
    samples tail(s.end() - static_cast<std::ptrdiff_t>(s.size() / 4), s.end());
    EXPECT_GT(*std::min_element(tail.begin(), tail.end()), 2900);
    EXPECT_LT(peak(tail), 3100);
}

TEST(sound, a_truncated_mp3_plays_what_it_holds_and_ends) {
    test::installation inst;
    std::string whole = mp3(4, 0.5, inst);
    inst.write_work("cut.mp3", whole.substr(0, whole.size() / 2 + 37));  // ends inside a frame
    std::string out;
    samples s = played(inst, "playsound2 cut.mp3 && echo done", &out);
    EXPECT_EQ(out, "done\n");
    samples left;
    for (std::size_t i = 0; i < s.size(); i += 2) left.push_back(s[i]);
    auto loud = [](std::int16_t v) { return std::abs(static_cast<int>(v)) > 8000; };
    auto first = std::find_if(left.begin(), left.end(), loud);
    auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
    ASSERT_LT(first, last);
    // About half of the four seconds sound (each encoded second is a little longer than one).
    double seconds = static_cast<double>(last - first) / rate;
    EXPECT_GT(seconds, 1.6);
    EXPECT_LT(seconds, 2.6);
}

TEST(sound, a_sound_that_cannot_play_gets_one_clear_line) {
    test::installation inst;
    inst.write_work("tone.wav", wav(sine(0.1, 440, 0.3)));
    inst.write_work("text.wav", "not a sound at all");
    // Frame headers with garbage after them: the decoder has much to complain about.
    std::string garbage;
    std::uint32_t x = 12345;
    for (int frame = 0; frame < 20; ++frame) {
        garbage += "\xff\xfb\x90\x64";
        for (int i = 0; i < 413; ++i)
            garbage += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    }
    inst.write_work("garbage.mp3", garbage);
    struct row {
        std::string file, driver;
        bool fails;
    } rows[] = {
        {"text.wav", "dummy", true},
        {"tone.wav", "no-such-driver", true},
        {"garbage.mp3", "dummy", false},
    };
    for (const auto& [file, driver, fails] : rows) {
        auto r = inst.c("playsound2 " + file + " && playsound " + file + " && echo after",
                        {{"SDL_AUDIODRIVER", driver}});
        std::string line = "duet: " + file + ": cannot play: ";
        std::string out = r.out.substr(test::title().size());
        EXPECT_EQ(r.err, "") << file;
        if (!fails) {
            EXPECT_EQ(out, "after\n") << file;
            continue;
        }
        auto second = out.find(line, 1);
        ASSERT_EQ(out.rfind(line, 0), 0u) << out;
        ASSERT_NE(second, std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
        EXPECT_EQ(out.substr(out.size() - 6), "after\n") << out;
    }
}

TEST(sound, audio_libraries_are_loaded_only_when_a_sound_plays) {
    test::installation inst;
    inst.write_work("tone.wav", wav(sine(0.05, 440, 0.3)));
    struct row {
        std::string line;
        bool loads;
    } rows[] = {{"echo a && stopsound && playsound", false}, {"playsound2 tone.wav", true}};
    for (const auto& [line, loads] : rows) {
        auto r = inst.c(line, {{"LD_DEBUG", "libs"}});
        for (const char* library : {"libSDL2", "libsndfile", "libmpg123"})
            EXPECT_EQ(r.err.find(library) != std::string::npos, loads) << line << library;
    }
}

TEST(sound, playsound2_stops_at_an_interrupt) {
    test::fs::path dir = test::make_temp_dir("duet-sound-");
    test::fs::path file = dir / "long.wav";
    test::write_file(file, wav(level(60, 1000)));
    // In a child process: SDL's threads and the caught signal stay out of the other tests.
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            platform::catch_interrupts(true);
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(getpid(), SIGINT);
            }).detach();
            auto start = std::chrono::steady_clock::now();
            std::string err;
            bool played = audio::play_to_end(file.string(), err);
            bool early = seconds_since(start) < 30;
            std::_Exit(played && early && platform::interrupted() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    test::fs::remove_all(dir);
}

}  // namespace
