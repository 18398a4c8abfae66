"""Console rows of the Wine table: duet.exe in a tmux pane, which Wine makes its console.

Each row types into the pane and reads the screen back (tmux capture-pane), as a user would see
it: characters, colours, the window title and the console's code page as `chcp` reports it.
"""
import os
import re
import struct
import subprocess
import time

RED, YELLOW, BRIGHT_YELLOW = 31, 33, 93
RED_BACK = 41


class Timeout(Exception):
    pass


class Screen:
    """One tmux server with one pane running `command` under Wine."""

    def __init__(self, wine, env, cwd, command):
        self.tmux = ["tmux", "-L", f"duet-wine-{os.getpid()}", "-f", "/dev/null"]
        variables = [f"{k}={v}" for k, v in env.items() if k in WINE_VARIABLES]
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        subprocess.run(self.tmux + ["new-session", "-d", "-s", "row", "-x", "120", "-y", "50",
                                    "-c", cwd, "env", *variables, wine, *command,
                                    ";", "set-option", "-t", "row", "remain-on-exit", "on",
                                    ";", "set-option", "-t", "row", "history-limit", "20000"],
                       check=True)

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)

    def type(self, text, enter=True):
        subprocess.run(self.tmux + ["send-keys", "-t", "row", "-l", text], check=True)
        if enter:
            self.key("Enter")

    def key(self, name):
        subprocess.run(self.tmux + ["send-keys", "-t", "row", name], check=True)

    def text(self, colours=False):
        """Everything the pane has shown, its scrolled-off lines included."""
        args = ["capture-pane", "-p", "-J", "-S", "-", "-t", "row"] + (["-e"] if colours else [])
        out = subprocess.run(self.tmux + args, capture_output=True, check=True).stdout
        return "\n".join(line.rstrip() for line in out.decode("utf-8", "replace").split("\n"))

    def title(self):
        out = subprocess.run(self.tmux + ["display-message", "-p", "-t", "row", "#{pane_title}"],
                             capture_output=True, check=True).stdout
        return out.decode().rstrip("\n")

    def wait(self, found, what, seconds=60):
        """Waits until `found(screen text)` is true; Timeout names `what` and shows the screen."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            text = self.text()
            if found(text):
                return text
            time.sleep(0.2)
        raise Timeout(f"no {what} within {seconds} s; the screen:\n" + self.text()[-3000:])

    def wait_count(self, pattern, n, what):
        return self.wait(lambda t: len(re.findall(pattern, t, re.M)) >= n, what)


WINE_VARIABLES = {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "LANG", "LC_ALL", "LOGNAME",
                  "HOME"}  # HOME holds the .asoundrc that gives Wine a sound device
PROMPT = r"/work>"  # the shell's prompt in the row's working folder
CMD_PROMPT = r"\\work>"  # cmd.exe's
CODE_PAGE = r"^Active code page: (\d+)"


def code_pages(text):
    return re.findall(CODE_PAGE, text, re.M)


def painted(text):
    """The characters of a `capture-pane -e` text with the SGR colours each is shown in."""
    cells, fore, back = [], None, None
    for m in re.finditer(r"\x1b\[([0-9;]*)m|(.)", text, re.S):
        if m.group(2) is not None:
            cells.append((m.group(2), fore, back))
            continue
        numbers = [int(p or 0) for p in m.group(1).split(";")]
        while numbers:
            n = numbers.pop(0)
            if n == 0:
                fore = back = None
            elif 30 <= n <= 37 or 90 <= n <= 97:
                fore = n
            elif n == 39:
                fore = None
            elif 40 <= n <= 47 or 100 <= n <= 107:
                back = n
            elif n == 49:
                back = None
            elif n in (38, 48) and numbers:
                del numbers[: 2 if numbers[0] == 5 else 4]
    return cells


def colours_of(cells, word):
    """The set of (foreground, background) pairs the first shown `word` is drawn in."""
    chars = "".join(c for c, _, _ in cells)
    at = chars.find("\n" + word + "\n")
    if at < 0:
        return None
    return {(f, b) for _, f, b in cells[at + 1: at + 1 + len(word)]}


def lines(text):
    return text.split("\n")


class Row:
    """`app`: the installation's folder, beside the working folder."""

    def __init__(self, name, files, body, app="app"):
        self.name, self.files, self.body, self.app = name, files, body, app


def cyrillic_tree_logo_and_code_page(c):
    """In Wine's cmd: `chcp`, then duet.exe: the prompt's logo, Cyrillic typed and echoed, a
    tree of a Cyrillic folder; after `exit`, `chcp` again."""
    s = c.start(["cmd"])
    s.wait_count(CMD_PROMPT, 1, "cmd prompt")
    s.type("chcp")
    before = code_pages(s.wait_count(CODE_PAGE, 1, "code page"))[0]
    s.type(f'"{c.main}\\duet.exe"')
    s.wait_count(PROMPT, 1, "duet prompt")
    s.type("echo привет мир")
    s.wait(lambda t: "привет мир" in lines(t), "echoed Cyrillic")
    s.type("tree папка")
    text = s.wait(lambda t: "    └── файл.txt" in lines(t), "tree")
    s.type("exit")
    s.wait_count(CMD_PROMPT, 3, "cmd prompt after exit")
    s.type("chcp")
    after = code_pages(s.wait_count(CODE_PAGE, 2, "second code page"))[1]
    shown = lines(text)
    faults = []
    if not any(line.startswith("tester ⊞ Windows10 /duet tests/") for line in shown):
        faults.append("no prompt with the logo: 'tester ⊞ Windows10 /duet tests/...'")
    tree = ["Folder tree:", "папка", "└── внутри", "    └── файл.txt"]
    at = shown.index(tree[-1])
    if shown[at - 3: at + 1] != tree:
        faults.append(f"tree shown as {shown[at - 3: at + 1]!r}")
    if "Ð" in text or "â" in text:
        faults.append("UTF-8 shown as single bytes")
    if before != after:
        faults.append(f"code page {before} before duet.exe, {after} after it")
    return faults


def endings_give_the_code_page_back(c):
    """duet.exe as the console's shell sets code page 437 through `chcp`, then runs a second
    duet.exe that ends in each way there is; `chcp` after each must still say 437."""
    broken = os.path.join(c.base, "broken")
    os.makedirs(broken)
    os.link(os.path.join(c.base, "app", "duet.exe"), os.path.join(broken, "duet.exe"))
    with open(os.path.join(broken, "config.json"), "w") as f:
        f.write("{")
    s = c.start([f"{c.main}\\duet.exe"])
    s.wait_count(PROMPT, 1, "prompt")
    s.type("chcp 437")
    s.wait_count(CODE_PAGE, 1, "code page set")
    s.wait_count(PROMPT, 2, "prompt after chcp")
    endings = [
        ("end of -c", "c.bat", None),
        ("end of -f", "f.bat", None),
        ("broken installation", "broken.bat", None),
        ("exit typed", "i.bat", "exit"),
        ("Ctrl+C ending a -c run", "hold.bat", "C-c"),
    ]
    faults, prompts = [], 2
    for n, (how, run, then) in enumerate(endings, 2):
        s.type(run)
        if then == "exit":
            s.wait_count(PROMPT, prompts + 1, "the second shell's prompt")
            prompts += 1
            s.type("exit")
        elif then:
            s.wait(lambda t: t.count("Press any key") >= 1, "pause")
            s.key(then)
        prompts += 1
        s.wait_count(PROMPT, prompts, f"prompt after {run}")
        s.type("chcp")
        got = code_pages(s.wait_count(CODE_PAGE, n, f"code page after {run}"))[-1]
        if got != "437":
            faults.append(f"{how}: code page {got} afterwards, want 437")
        prompts += 1
        s.wait_count(PROMPT, prompts, "prompt after chcp")
    return faults


def ctrl_c_in_a_child_stays_the_childs(c):
    """Ctrl+C ends a child 20 times in a row: the shell never answers with its own ^C (a stray
    one would also eat the next typed line); one at the idle prompt afterwards shows that it
    would."""
    s = c.start([f"{c.main}\\duet.exe"])
    s.wait_count(PROMPT, 1, "prompt")
    for n in range(1, 21):
        s.type("hold.bat go")
        s.wait(lambda t: t.count("Press any key") >= n, f"pause {n}")
        s.key("C-c")
        s.wait_count(PROMPT, n + 1, f"prompt after Ctrl+C {n}")
    # Wine's console read goes on after Ctrl+C, and the shell answers it once the line ends; the
    # pause lets the event arrive before the line does, as on a busy machine it may not at once.
    s.key("C-c")
    time.sleep(2)
    s.key("Enter")
    s.wait(lambda t: "^C" in t, "the prompt's ^C")
    time.sleep(1)  # a late one would show by now
    text = s.text()
    if text.count("^C") != 1:
        return [f"{text.count('^C') - 1} stray ^C after 20 children ended by Ctrl+C"]
    if text.index("^C") < text.rindex("Press any key"):
        return ["^C shown before the last child ended"]
    return []


def old_console_colours_as_attributes(c):
    """A console without escape sequences (the test switch) after cmd's `color 1e`: the red of
    %PROMPT%, its reset back to the console's own yellow on blue, `color 4e` and the title all
    arrive as console attributes and title; nothing raw shows."""
    s = c.start(["cmd"])
    s.wait_count(CMD_PROMPT, 1, "cmd prompt")
    s.type("color 1e")
    s.type("set DUET_OLD_CONSOLE=1")
    s.type(f'"{c.main}\\duet.exe" -f colours.sh')
    s.wait(lambda t: "coloured" in lines(t), "the coloured line")
    s.wait_count(CMD_PROMPT, 4, "cmd prompt after duet.exe")
    cells = painted(s.text(colours=True))
    faults = []
    for word, want in [("error", RED), ("after", BRIGHT_YELLOW), ("coloured", YELLOW)]:
        got = colours_of(cells, word)
        if not got or {f for f, _ in got} != {want}:
            faults.append(f"{word!r} shown in {got}, want foreground {want}")
    if {b for _, b in colours_of(cells, "coloured") or []} != {RED_BACK}:
        faults.append(f"'coloured' not on background {RED_BACK}")
    raw = [line for line in lines(s.text()) if re.search(r"\[[0-9;]*m|\]2;", line)]
    if raw:
        faults.append(f"raw sequences shown: {raw}")
    if s.title() != "Заголовок":
        faults.append(f"title {s.title()!r}, want 'Заголовок'")
    return faults


def home_and_end_at_pause(c):
    """Home and End as a Unix terminal sends them (ESC [1~, ESC [4~) answer `pause` as keys
    without a character and leave nothing behind for the next line."""
    s = c.start([f"{c.main}\\duet.exe"])
    s.wait_count(PROMPT, 1, "prompt")
    for n, key in enumerate(["Home", "End"], 1):
        s.type("pause && echo [%ERRORLEVEL%]")
        s.wait(lambda t: t.count("Press any key") >= n, f"pause {n}")
        s.key(key)
        s.wait(lambda t: lines(t).count("[]") >= n, f"{key} taken by pause")
    s.type("echo next")
    text = s.wait(lambda t: "next" in lines(t), "the next line")
    return [f"a key's sequence was left behind: {text[-400:]!r}"] if "~" in text else []


def ctrl_c_ends_the_waiting_sound(c):
    """Ctrl+C while playsound2 plays a two-minute sound: the prompt is back long before the
    sound's end (a wait gives up after a minute), and the shell goes on."""
    s = c.start([f"{c.main}\\duet.exe"])
    s.wait_count(PROMPT, 1, "prompt")
    s.type("playsound2 long.wav")
    time.sleep(2)  # lets the sound begin, so the Ctrl+C reaches it and not the prompt
    s.key("C-c")
    s.wait_count(PROMPT, 2, "prompt after Ctrl+C ended the sound")
    s.type("echo next")
    text = s.wait(lambda t: "next" in lines(t), "the next line")
    return ["the sound did not play: " + text[-300:]] if "cannot play" in text else []


def tab(s, typed, shown):
    """Types `typed`, presses Tab and waits until `shown` is on the screen."""
    s.type(typed, enter=False)
    s.key("Tab")
    return s.wait(lambda t: shown in t, f"{typed!r} and Tab showing {shown!r}")


def tab_list(s, typed, found, what):
    """Types `typed` and presses Tab twice, which lists the choices, until `found(screen)`: a
    folder not listed yet when Tab came (the prompt waits 50 ms for one) is listed at a later
    Tab, as a user would press it again."""
    s.type(typed, enter=False)
    for _ in range(5):
        s.key("Tab")
        time.sleep(1)
        s.key("Tab")
        try:
            return s.wait(found, what, seconds=10)
        except Timeout:
            pass
    return s.wait(found, what, seconds=1)


def tab_in_folders_not_ascii(c):
    """Tab inside a Cyrillic folder completes the folder in it; from an installation under a
    CJK and Latin-1 folder, Tab completes a plug-in's name, which then runs."""
    s = c.start([f"{c.main}\\duet.exe"])
    s.wait_count(PROMPT, 1, "prompt")
    tab(s, "cd Папка/", "> cd Папка/Вложенная/")
    s.key("Enter")
    s.wait_count(r"/work/Папка/Вложенная>", 1, "prompt in Вложенная")
    tab(s, "hell", "Вложенная> hello")
    s.type("x")
    s.wait(lambda t: "plug [hello.bat] [x] []" in lines(t), "the plug-in's output")
    return []


def tab_with_backslashes(c):
    """Tab as a Windows user types paths: under backslashes in ASCII and Cyrillic folders, a
    drive alone and a drive's root, folders written with "\\" (a quoted one closed before its
    last backslash, as programs read it) or with the "/" the word already has."""
    s = c.start([f"{c.main}\\duet.exe"])
    s.wait_count(PROMPT, 1, "prompt")
    steps = [
        ("dir C:\\tabt\\pl", "> dir C:\\tabt\\plain\\"),
        ("\x15dir C:\\tabt/pl", "> dir C:\\tabt/plain/"),
        ("\x15dir C:", "> dir C:\\"),
        ("\x15cd Документы\\О", "> cd Документы\\Отчёты\\"),
        ("\x15type My", '> type "My Folder"\\'),
        ("s", '> type "My Folder\\sub dir"\\'),
        ("f", '> type "My Folder\\sub dir\\f.txt"'),
    ]
    for typed, shown in steps:
        if typed.startswith("\x15"):  # Ctrl+U first: the line starts over
            s.key("C-u")
            typed = typed[1:]
        tab(s, typed, shown)
    s.key("Enter")
    s.wait(lambda t: "inside f.txt" in lines(t), "the file that Tab named, shown by cmd's type")
    listed = [re.compile(rf"(^|\s){name}\\(\s|$)", re.M) for name in ("tabt", "users", "windows")]
    tab_list(s, "dir C:\\", lambda t: all(p.search(t) for p in listed),
             "C:\\ listed with tabt\\, users\\, windows\\")
    s.key("C-u")
    tab(s, "cd Документы\\От", "> cd Документы\\Отчёты\\")
    s.key("Enter")
    s.wait_count(r"/work/Документы/Отчёты>", 1, "prompt in Отчёты")
    return []


def first_word_lists_programs_only(c):
    """Tab on the first word offers programs whose extension PATHEXT lists, in any case, never a
    library or a data file: in the working folder and in system32 alike."""
    s = c.start([f"{c.main}\\duet.exe"])
    s.wait_count(PROMPT, 1, "prompt")
    tab(s, "zq", "> zqtool.BAT")
    s.key("C-u")
    text = tab_list(s, "wine", lambda t: "winecfg.exe" in t, "system32's programs listed")
    shown = text[text.find("> wine"):]  # the list, between the line and its redrawn copy
    faults = []
    for other in (".dll", ".drv", ".json", ".sys"):
        if other in shown:
            faults.append(f"{other} offered as a first word: {shown[:600]!r}")
    return faults


def silent_wav(seconds, rate=8000):
    frames = seconds * rate
    return (b"RIFF" + struct.pack("<I", 36 + 2 * frames) + b"WAVEfmt "
            + struct.pack("<IHHIIHH", 16, 1, 1, rate, 2 * rate, 2, 16)
            + b"data" + struct.pack("<I", 2 * frames) + bytes(2 * frames))


ROWS = [
    Row("Cyrillic, tree, logo, chcp before and after", {
        "app/cmd/zsh.rc": "$user$ $path$> ",
        "work/папка/внутри/файл.txt": "",
    }, cyrillic_tree_logo_and_code_page),
    Row("every ending gives the code page back", {
        "work/c.bat": '@"..\\app\\duet.exe" -c "echo ran"\r\n',
        "work/f.bat": '@"..\\app\\duet.exe" -f s.sh\r\n',
        "work/s.sh": "echo ran\r\n",
        "work/broken.bat": '@"..\\broken\\duet.exe" -c "echo ran"\r\n',
        "work/i.bat": '@"..\\app\\duet.exe"\r\n',
        "work/hold.bat": '@"..\\app\\duet.exe" -c pause\r\n',
    }, endings_give_the_code_page_back),
    Row("Ctrl+C during a child, 20 times", {
        "work/hold.bat": '@"..\\app\\duet.exe" -c pause\r\n',
    }, ctrl_c_in_a_child_stays_the_childs),
    Row("colours on a console without escape sequences", {
        "work/colours.sh": "echo %PROMPT%\r\necho after\r\ncolor 4e\r\necho coloured\r\n"
                           "title Заголовок\r\n",
    }, old_console_colours_as_attributes),
    Row("Home and End at pause", {}, home_and_end_at_pause),
    Row("Ctrl+C ends playsound2", {"work/long.wav": silent_wav(120)}, ctrl_c_ends_the_waiting_sound),
    Row("Tab in folders whose names are not ASCII", {"work/Папка/Вложенная/x": ""},
        tab_in_folders_not_ascii, app="文档 Ünï"),
    Row("Tab with backslashes, drives and Cyrillic folders", {
        "/tabt/plain/x": "", "/tabt/program.bat": "",
        "work/Документы/Отчёты/x": "",
        "work/My Folder/sub dir/f.txt": "inside f.txt\r\n",
    }, tab_with_backslashes),
    Row("the first word offers programs only", {
        "work/zqtool.BAT": "@echo zq\r\n", "work/zqlib.dll": "", "work/zqdata.json": "",
    }, first_word_lists_programs_only),
]


class Context:
    def __init__(self, wine, env, base, main):
        self.wine, self.env, self.base, self.main = wine, env, base, main
        self.screen = None

    def start(self, command):
        self.screen = Screen(self.wine, self.env, os.path.join(self.base, "work"), command)
        return self.screen


def run(row, wine, env, base, main):
    """Runs one console row; its faults, [] when it passed."""
    c = Context(wine, env, base, main)
    try:
        return row.body(c)
    except Timeout as e:
        return [str(e)]
    finally:
        if c.screen:
            c.screen.close()
