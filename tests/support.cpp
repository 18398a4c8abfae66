// Test support: a temporary installation with the built shell in it, and running the shell.
#include "support.hpp"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mount.h>
#endif

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

namespace {

// Exit status of a child, or 128 + the signal that ended it.
int wait_for(pid_t pid) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child killed by SIGKILL (9) gives 137. An exit status is at most 255, so a child that
    // itself exits with 137 gives the same number.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

fs::path make_temp_dir(const std::string& stem) {
    // mkdtemp writes the chosen name over the six X characters in place, so the pattern has to be
    // a writable string; afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / (stem + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // For a file that is empty or cannot be opened nothing is inserted, and the result is "" in
    // both cases.
    ss << in.rdbuf();
    return ss.str();
}

working_in::working_in(const fs::path& dir, const std::string& path) : old_dir(fs::current_path()) {
    // The text is copied before setenv below, which may invalidate the pointer from getenv. An
    // empty optional means PATH was not set at all, so the destructor can tell that from an empty
    // PATH.
    if (const char* old = std::getenv("PATH")) old_path = old;
    fs::current_path(dir);
    setenv("PATH", path.c_str(), 1);
}

working_in::~working_in() {
    fs::current_path(old_dir);
    if (old_path)
        setenv("PATH", old_path->c_str(), 1);
    else
        unsetenv("PATH");
}

void write_program(const fs::path& path, const std::string& text) {
    write_file(path, text);
    // Replaces the whole mode with 0700: the owner may execute it, and group and others lose what
    // they had.
    fs::permissions(path, fs::perms::owner_all);
}

installation::installation() {
    // The root is not stored. The destructor finds it again as the parent of `dir`, so `dir` has
    // to stay directly below it.
    fs::path root = make_temp_dir("duet-test-");
    // The blank, quote and dollar make sure no path is ever split or expanded by a shell.
    dir = root / "in st'all $x";
    work = root / "work";
    fs::create_directories(work);
    fs::copy(DUET_INSTALL_DIR, dir, fs::copy_options::recursive);
    fs::copy_file(DUET_EXE, dir / "duet");
    // A plain, predictable prompt for the tests.
    write("cmd/zsh.rc", "PROMPT> ");
}

installation::~installation() {
    // Errors go into `ec` throughout, because an exception leaving a destructor would end the
    // whole test program. The iterator enters a folder only when it is incremented, so the
    // permissions added in the loop body come in time to look inside.
    std::error_code ec;
    fs::path root = dir.parent_path();
    // Folders a test made unreadable must be opened again before they can be removed.
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

void installation::write(const std::string& relative, const std::string& text) const {
    write_file(dir / relative, text);
}

std::string installation::read(const std::string& relative) const {
    return read_file(dir / relative);
}

void installation::write_work(const std::string& relative, const std::string& text) const {
    write_file(work / relative, text);
}

// Output goes to files, not pipes, so a shell that prints a lot cannot block while this process
// just waits for it. The files lie in a folder of their own, outside the installation and its
// working folder.
result installation::run(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::optional<std::string>& input) const {
    fs::path io = make_temp_dir("duet-io-");
    fs::path in_path = io / "in", out_path = io / "out", err_path = io / "err";
    if (input) write_file(in_path, *input);

    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        // An `input` of "" is an empty file, so the shell reads end of file at once; without
        // `input` descriptor 0 does not exist in the shell.
        if (input)
            dup2(open(in_path.c_str(), O_RDONLY), 0);
        else
            close(0);
        // Does not return, so the child can never run on into the parent's code below.
        exec(args, env);
    }
    result r;
    r.status = wait_for(pid);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    std::error_code ec;
    fs::remove_all(io, ec);
    return r;
}

std::string installation::first_lines(const std::vector<std::string>& args, int lines, int& status,
                                      bool pipe_ignored) const {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across execve. SIG_DFL therefore matters too: it undoes
        // an ignored SIGPIPE that the test runner may have passed on.
        signal(SIGPIPE, pipe_ignored ? SIG_IGN : SIG_DFL);
        dup2(fds[1], 1);
        // If the child kept the reading end, the pipe would still have a reader after the parent
        // closed its own, and the shell would never meet a closed pipe.
        close(fds[0]);
        close(fds[1]);
        exec(args);
    }
    // With this copy of the writing end open, the loop below would never see end of file when the
    // shell prints fewer than `lines` lines.
    close(fds[1]);
    std::string out;
    char c;
    // One byte at a time, to stop right behind the last wanted line: with `lines` 2, "a\nb\nc\n"
    // returns "a\nb\n".
    while (lines > 0 && ::read(fds[0], &c, 1) == 1) {
        out += c;
        if (c == '\n') --lines;
    }
    // Closed before waiting: a shell blocked on a full pipe is woken by this, while waiting first
    // could last forever.
    close(fds[0]);
    status = wait_for(pid);
    return out;
}

void installation::exec(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env) const {
    // The environment is built from nothing, so apart from PATH no variable of the test runner
    // reaches the shell. Entries of `env` replace these defaults, PATH included.
    std::map<std::string, std::string> vars{
        {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
        {"HOME", work.string()},
        {"LANG", "C"},
        {"LOGNAME", "tester"},
        {"SDL_AUDIODRIVER", "dummy"}};
    for (const auto& [k, v] : env) vars[k] = v;
    std::vector<std::string> env_text;
    for (const auto& [k, v] : vars) env_text.push_back(k + "=" + v);
    // Pointers are taken once `env_text` is complete, since a later push_back could move the
    // strings. `argv` below is built in the same two steps.
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    // This is the member `program`; the local of the same name declared further down hides it from
    // there on.
    std::string exe = (program.empty() ? dir / "duet" : program).string();
    // DUET_TEST_WRAPPER runs every shell under a checker: its words, blank-separated, the first
    // an absolute path (./dev memcheck puts valgrind there).
    std::vector<std::string> argv_text;
    std::istringstream wrapper(std::getenv("DUET_TEST_WRAPPER") ? std::getenv("DUET_TEST_WRAPPER")
                                                                : "");
    // With "/opt/check -q" the arguments become /opt/check, -q, the shell's path, then `args`. An
    // unset or empty variable yields no words and the shell is started directly.
    for (std::string word; wrapper >> word;) argv_text.push_back(word);
    std::string program = argv_text.empty() ? exe : argv_text.front();
    argv_text.push_back(exe);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The folder changes first, so a relative `program` is looked up from `work`. _exit skips the
    // exit handlers and stream buffers copied from the test process. Status 126 means the folder
    // could not be entered, 127 that the program could not be started.
    if (chdir(work.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

result installation::c(const std::string& line,
                       const std::map<std::string, std::string>& env) const {
    return run({"-c", line}, env);
}

bool wrapped() {
    const char* wrapper = std::getenv("DUET_TEST_WRAPPER");
    // A variable set to "" counts as no wrapper, which agrees with `exec`.
    return wrapper && *wrapper;
}

bool memory_limited() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return !wrapped();
#endif
}

result bounded_run(const installation& inst, const std::vector<std::string>& args, const bounds& b,
                   const std::map<std::string, std::string>& vars,
                   const std::function<void()>& in_child) {
    fs::path io = make_temp_dir("duet-io-");
    fs::path out = b.out.empty() ? io / "out" : fs::path(b.out), err = io / "err";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(open(b.in.c_str(), O_RDONLY), 0);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        if (b.close_out)
            close(1);
        else
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        // 512 << 20 is 536870912 bytes. Soft and hard limit are equal, so an unprivileged shell
        // cannot raise it again.
        const rlim_t memory = rlim_t{512} << 20;
        const struct rlimit limit = {memory, memory};
        if (memory_limited()) setrlimit(RLIMIT_AS, &limit);
        const struct rlimit files = {b.open_files, b.open_files};
        if (b.open_files > 0) setrlimit(RLIMIT_NOFILE, &files);
        // A pending alarm survives execve, so it counts for the shell itself. The default of 60
        // seconds becomes 600 under a wrapper; a run that is cut off has status 128 + 14 = 142.
        alarm(wrapped() ? 10 * b.seconds : b.seconds);  // a checker is slower
        // Runs after the redirections and limits, so it is subject to them, and what it prints
        // lands in the run's output.
        if (in_child) in_child();
        inst.exec(args, vars);
    }
    int wstatus = 0;
    struct rusage usage {};
    // wait4 also reports the resources used by this one child; getrusage for children would mix in
    // the earlier runs.
    wait4(pid, &wstatus, 0, &usage);
    result r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.peak_kib = usage.ru_maxrss;
    if (b.out.empty()) r.out = read_file(out);
    r.err = read_file(err);
    std::error_code ec;
    fs::remove_all(io, ec);
    return r;
}

namespace {

rapidjson::Document config_json(const installation& inst) {
    rapidjson::Document root;
    root.Parse(inst.read("config.json").c_str());
    if (root.HasParseError()) throw std::runtime_error("config.json of the test installation");
    return root;
}

}  // namespace

mount_point::~mount_point() {
#if defined(__linux__)
    // MNT_DETACH takes the mount out of the tree even while something still uses it. Declare a
    // mount_point after its installation, so that it is destroyed first and the folder is
    // uncovered before it is removed.
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
#endif
}

bool mount_point::read_only(const fs::path& folder) {
    dir = folder;
#if defined(__linux__)
    // Two steps, because Linux ignores the read-only flag on the call that creates a bind mount.
    // If the second fails, `mounted` stays true so that the destructor still removes the first.
    mounted = mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted &&
        mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return false;
#endif
    return mounted;
}

bool mount_point::tmpfs(const fs::path& folder, std::uintmax_t bytes) {
    dir = folder;
#if defined(__linux__)
    std::string size = "size=" + std::to_string(bytes);
    mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0;
#endif
    return mounted;
}

std::string message(const installation& inst, const std::string& key) {
    rapidjson::Document root = config_json(inst);
    // The key has to exist and hold a string, as RapidJSON asserts on a missing member. The
    // explicit length keeps a zero character inside the text.
    const rapidjson::Value& text = root["message"][key.c_str()];
    return {text.GetString(), text.GetStringLength()};
}

void set_message(const installation& inst, const std::string& key, const std::string& text) {
    rapidjson::Document root = config_json(inst);
    // Passing the allocator makes the document copy the text. The whole file is then written anew,
    // so changes from several calls add up.
    root["message"][key.c_str()].SetString(
        text.data(), static_cast<rapidjson::SizeType>(text.size()), root.GetAllocator());
    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent(' ', 2);
    root.Accept(writer);
    inst.write("config.json", out.GetString());
}

std::string title(const std::string& text) {
    return "\x1b]2;" + text + "\a";
}

}  // namespace test
