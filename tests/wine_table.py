#!/usr/bin/python3
"""End-to-end table for duet.exe under Wine: exact stdout bytes and exit statuses, then the
console as a user sees it.

Usage: tests/wine_table.py STAGE_DIR   (the folder holding duet.exe beside the installation files)

Every row gets a fresh installation at C:\\duet tests\\<row>\\app (a blank in its path) and starts
in C:\\duet tests\\<row>\\work, inside a throw-away Wine prefix that is set up once per run.
The console rows (tests/wine_console.py) run Wine inside tmux, which makes the pane Wine's
console, type into it and read the screen back.
"""
import io
import glob
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

import wine_console

T = "\x1b]2;duet\x07"  # the title sequence every run starts with
RED, RESET = "\x1b[31m", "\x1b[0m"
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "install")
with open(os.path.join(EXAMPLE, "..", "CMakeLists.txt"), encoding="utf-8") as cmake_lists:
    VERSION = re.search(r"project\(duet VERSION ([0-9.]+)", cmake_lists.read()).group(1)


class Row:
    """`mci`: the media commands the run must send, in order (a repeated one counted once).
    `shipped`: the installation as the stage holds it, without the table's own app/ files.
    `after`: files and their text once the run has ended (or a function of the stage folder that
    gives the text).
    `own`: files of the user's own folder, %APPDATA%\\duet ("" for the folder itself), which is
    removed again after the row."""

    def __init__(self, args, out, status=0, err=None, stdin="", files=None, env=None, after=None,
                 mci=None, shipped=False, app="app", own=None):
        self.args, self.out, self.status, self.err = args, out, status, err
        self.stdin, self.files, self.env, self.after = stdin, files or {}, env or {}, after or {}
        self.mci, self.shipped, self.app, self.own = mci, shipped, app, own or {}
        if mci is not None:
            self.env = {**self.env, "WINEDEBUG": "+mci"}


def c(line, out, **kw):
    """A -c run."""
    return Row(["-c", line], out, **kw)


def typed(lines, out, **kw):
    """An interactive run with the lines piped in (the prompt then goes to stdout)."""
    return Row([], out, stdin=lines, **kw)


def example(path):
    with open(os.path.join(EXAMPLE, path), encoding="utf-8") as f:
        return f.read()


def config(**changes):
    data = json.loads(example("config.json"))
    data.update(changes)
    return json.dumps(data, ensure_ascii=False, indent=2) + "\n"


def tone_wav(seconds, rate=8000):
    """A mono 16-bit WAV file of a 440 Hz tone."""
    data = b"".join(struct.pack("<h", int(9000 * math.sin(2 * math.pi * 440 * i / rate)))
                    for i in range(int(seconds * rate)))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data)
    return out.getvalue()


def tone_mp3(seconds):
    return subprocess.run(["lame", "--quiet", "-", "-"], input=tone_wav(seconds),
                          stdout=subprocess.PIPE, check=True).stdout


def pack_copy(code):
    """config.json as start-up leaves it from the stage's pack `code`: that pack with CR LF."""
    def text(stage):
        with open(os.path.join(stage, "lang", code + ".json"), encoding="utf-8", newline="") as f:
            return f.read().replace("\n", "\r\n")
    return text


RU = json.loads(example("lang/ru.json"))["message"]
RU_LOCALE = {"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"}
EN_LOCALE = {"LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8"}
# The shipped sample plug-ins: the batch file, and the Python one through `py` (py.bat in the
# working folder, which cmd.exe finds first).
SAMPLES = ('hello a "b c" && hello && upper 0',
           T + "Hello from a plug-in! [a] [b c]\r\nHello from a plug-in!\r\n"
           + "py [{main}/cmd/upper/index.py] [0]\r\n")

def usage_text():
    """What -h shows with the example configuration's help texts."""
    helps = json.loads(example("config.json"))["help"]
    rows = [("-h,--help", "Print this help message and exit"), ("-f FILE", helps["file"]),
            ("-c LINE", helps["command"]),
            ("--version", "Display program version information and exit")]
    return ("Usage: duet [OPTIONS]\r\n\r\nOptions:\r\n"
            + "".join(f"  {name:<28}{text}\r\n" for name, text in rows) + "\r\n")


# Every row's installation: plug-in files are .bat files, and `execution` is a batch file in the
# working folder that shows the Python plug-in's path as it arrived and exits with its 2nd argument.
BASE_FILES = {
    "app/config.json": config(extensions_file="bat", execution="py.bat"),
    "app/cmd/zsh.rc": "$path$> ",
    "app/cmd/hello.bat": "@echo plug [%~nx0] [%1] [%2]\r\n@exit /b 4\r\n",
    "work/py.bat": "@echo py [%~1] [%2]\r\n@exit /b %2\r\n",
    "work/tool.bat": "@echo tool [%1]\r\n",
}

# {main} is the installation folder as Windows sees it, {path} the working folder as the prompt
# shows it.
ROWS = [
    c("echo a %ERRORLEVEL% \"b\" 'c' %PROMPT%", T + "a 1 b c " + RED + "error" + RESET + "\r\n"),
    c("echo a&&echo b && echo c&&", T + "a\r\nb\r\nc\r\n"),
    c("exit && echo x", T),
    c("echo a && exit 3", T + "a\r\n"),
    c("cmd /c exit 3 && echo %ERRORLEVEL% && cmd /c exit 300 && echo %ERRORLEVEL%",
      T + "3\r\n300\r\n"),
    c("nosuch && echo %ERRORLEVEL%", T + "9009\r\n"),
    c('echo "a&&echo b"', T + "a\r\nb\r\n"),
    c("echo привет ⊞ %ERRORLEVEL%", T + "привет ⊞ 1\r\n"),
    c('hello a "b c" && echo %ERRORLEVEL%', T + 'plug [hello.bat] [a] ["b c"]\r\n4\r\n'),
    c("upper 0 && echo %ERRORLEVEL% && upper 1",
      T + "py [{main}/cmd/upper/index.py] [0]\r\n0\r\npy [{main}/cmd/upper/index.py] [1]\r\n"
      + RED + "The Python plug-in failed." + RESET + "\r\n"),
    # A program file without arguments gets no blank after its name, which Wine's cmd.exe would
    # take for part of the name.
    c("tool.bat 1 && ./tool.bat 2 && C:\\tools\\t.bat 3 && tool.bat && C:\\tools\\t.bat",
      T + "tool [1]\r\ntool [2]\r\ntool [3]\r\ntool []\r\ntool []\r\n",
      files={"/tools/t.bat": "@echo tool [%1]\r\n"}),
    # A program file whose name holds a sign of cmd.exe starts that file, quoted as one word.
    c("a&b.bat x", T + "ran [x]\r\n", files={"work/a&b.bat": "@echo ran [%1]\r\n"}),
    Row(["-f", "s.sh"], T + "one\r\ntwo\r\n", files={"work/s.sh": "echo one\r\necho two\r\n"}),
    c("bash sub\\s.sh && echo done", T + "one\r\ndone\r\n", files={"work/sub/s.sh": "echo one\r\n"}),
    Row(["-c", "echo x", "-f", "s.sh"], T + "Give either -c or -f, not both.\r\n"),
    Row(["-c", SAMPLES[0]], SAMPLES[1], shipped=True),
    # The English pack copied over config.json at start-up keeps the Windows values.
    Row(["-c", SAMPLES[0]], SAMPLES[1], shipped=True, env=EN_LOCALE,
        after={"app/config.json": pack_copy("en")}),
    Row(["-x"], "", status=2),
    Row(["--version", "-c", "echo no"], f"duet {VERSION}\r\n"),
    # Windows's own forms of the options, as "/c LINE", "/c:LINE" and "/version:0".
    Row(["/c", "echo a"], T + "a\r\n"),
    Row(["/c:echo b", "/f:x.sh"], T + "Give either -c or -f, not both.\r\n"),
    Row(["/f:"], "", status=2, err="Usage: duet [OPTIONS]\r\n-f: 1 required TEXT missing\r\n"),
    Row(["/version:0", "/c:echo c"], T + "c\r\n"),
    Row(["/version", "/x"], f"duet {VERSION}\r\n"),
    # "/?" is refused, but its complaint shows the whole usage as -h does.
    Row(["-h"], usage_text()),
    Row(["/?"], "", status=2,
        err=usage_text() + "The following argument was not expected: /?\r\n"),
    Row(["/cx"], "", status=2, err="Usage: duet [OPTIONS]\r\nThe following argument was not "
        "expected: /cx\r\n"),
    c("playsound x.wav && playsound2 x.wav && playsound && stopsound",
      T + "duet: x.wav: cannot play: The specified file cannot be played on the specified MCI "
      "device. The file may be corrupt, or not in the correct format\r\n" * 2
      + "Usage: playsound FILE (a .wav or .mp3 file, played in the background)\r\n",
      files={"work/x.wav": "not a sound"}),
    # playsound2 waits, polling, until its sound has ended; background sounds play on together,
    # each its own device, and stopsound closes only the last of them; the end closes the rest.
    c("playsound2 short.wav && playsound long.mp3 && playsound short.wav && stopsound && echo x",
      T + "x\r\n", files={"work/short.wav": tone_wav(0.3), "work/long.mp3": tone_mp3(20)},
      mci=['open "{work}\\short.wav" type waveaudio alias duet1', "play duet1",
           "status duet1 mode", "close duet1",
           'open "{work}\\long.mp3" type mpegvideo alias duet2', "play duet2",
           "status duet2 mode", 'open "{work}\\short.wav" type waveaudio alias duet3',
           "play duet3", "close duet3", "status duet2 mode", "close duet2"]),
    c("playsound2 a.mp3 && echo played", T + "played\r\n", files={"work/a.mp3": tone_mp3(0.3)}),
    c("title x ⊞ && title", T + "\x1b]2;x ⊞\x07\x1b]2;\x07"),
    c("color a && color 0f && color 9a && color 123",
      T + "\x1b[40m\x1b[32m" + "\x1b[40m\x1b[37m" + "error\x1b[32m" + "error\r\n"),
    c("cls && clear && echo %ERRORLEVEL%", T + "0\r\n"),
    Row(["-c", "pause && echo %ERRORLEVEL%"], T + "Press any key to continue . . .\r\nx\r\n",
        stdin="xy"),
    c('pwd && cd "sub dir" && pwd && dir && cd .. && tree sub dir',
      T + "{work}\r\n{work}\\sub dir\r\ninner\r\n"
      + "Folder tree:\r\nsub dir\r\n└── inner\r\n    └── a.txt\r\n",
      files={"work/sub dir/inner/a.txt": ""}),
    c("cd Z:\\tmp && cd && pwd && cd nope && dir nope",
      T + "Z:\\\r\nnope: no such folder.\r\nnope: no such file or folder.\r\n"),
    c("lang", T + "Languages (chosen from the system locale at start-up):\r\n"
      + example("lang/list.txt").replace("\n", "\r\n") + "\r\n"),
    typed("cd\npwd\nexit\n", T + "\r\n{path}> \r\n/> C:\\\r\n\r\n/> "),
    typed("\n  \nexit\n", T + "\r\n{path}> \r\n{path}> \r\n{path}> "),
    typed("ec\0ho a\0b\nexit\n", T + "\r\n{path}> ab\r\n\r\n{path}> "),  # NUL bytes go
    typed("exit\n", T + "\r\nann ⊞ Windows10> ", env={"LOGNAME": "ann"},
          files={"app/cmd/zsh.rc": "$user$> "}),
    # Each user's own folder, %APPDATA%\duet: their prompt, a start-up line after the
    # installation's, their plug-in, and the installation's plug-in of the same name first.
    typed("greet a && hello\nexit\n",
          T + "inst\r\nuser\r\n\r\nmine> greet [a]\r\nplug [hello.bat] [] []\r\n\r\nmine> ",
          files={"app/cmd/bashrc.sh": "echo inst\r\n"},
          own={"bashrc.sh": "echo user\r\n", "zsh.rc": "mine> ",
               "cmd/greet.bat": "@echo greet [%1]\r\n", "cmd/hello.bat": "@echo user hello\r\n"}),
    c("echo on", T + "on\r\n", own={"": "a file"}, err="duet: {own}: not a folder\r\n"),
    Row(["-c", "x", "-f", "y"], T + RU["wrong_arg"] + "\r\n", env=RU_LOCALE,
        after={"app/config.json": pack_copy("ru")}),
    c("", "", status=1, files={"app/cmd/os.json": None},
      err="duet: {main}/cmd/os.json: File not found\r\n"),
    c("", "", status=1, files={"app/config.json": '{"a":'},
      err="duet: {main}/config.json: invalid JSON at line 1, column 6: Invalid value.\r\n"),
]


def resource_faults(stage):
    """duet.exe's version resource and manifest, as windres reads them back from the file."""
    rc = subprocess.run(["x86_64-w64-mingw32-windres", "-i", os.path.join(stage, "duet.exe"),
                         "-O", "rc"], capture_output=True, check=True).stdout.decode()
    numbers = ", ".join((VERSION.split(".") + ["0"] * 4)[:4])
    wanted = [f"FILEVERSION {numbers}", 'VALUE "ProductName", "duet"',
              f'VALUE "FileVersion", "{VERSION}"', 'VALUE "FileDescription", "duet, a ',
              '""http://schemas.microsoft.com/SMI/2019/WindowsSettings"">UTF-8</activeCodePage>',
              '""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>',
              '<supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""/>']  # Windows 10
    return [f"no {want!r} in the resources" for want in wanted if want not in rc]


def icon_faults(stage):
    """duet.exe's icon, as the cross toolchain's objdump reads the resource directory: one icon
    group (type 14) of three images (type 3), 16, 32 and 48 pixels, each a header, 32-bit
    pixels and a transparency mask."""
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", os.path.join(stage, "duet.exe")],
                          capture_output=True, check=True).stdout.decode()
    sizes, kind = {}, None
    for line in dump[dump.find("The .rsrc Resource Directory"):].splitlines():
        typed = re.match(r"[0-9a-f]+ {3}Entry: ID: 0x([0-9a-f]+)", line)
        if typed:
            kind = int(typed.group(1), 16)
        leaf = re.search(r"Leaf: Addr: 0x[0-9a-f]+, Size: 0x([0-9a-f]+)", line)
        if leaf:
            sizes.setdefault(kind, []).append(int(leaf.group(1), 16))
    images = sorted(40 + 4 * n * n + n * ((n + 31) // 32 * 4) for n in (16, 32, 48))
    faults = []
    if sorted(sizes.get(3, [])) != images:
        faults.append(f"icon images of {sorted(sizes.get(3, []))} bytes, want {images}")
    if sizes.get(14) != [6 + 14 * 3]:
        faults.append(f"icon groups of {sizes.get(14)} bytes, want one of three images")
    return faults


def parallel_start_faults(wine, env, stage, root, n):
    """Six starts at once that each copy the Russian pack over config.json, while another
    program holds config.json open, as a start reading it would: none of them may leave a file
    behind, beside the installation folder or in it."""
    base, main, work = prepare(stage, root, n, Row([], ""))
    app = os.path.join(base, "app")
    write(os.path.join(base, "work", "hold.bat"),
          '@ping -n 15 127.0.0.1 >nul <"..\\app\\config.json"\r\n')
    before = {os.path.relpath(os.path.join(d, f), base)
              for d, _, names in os.walk(base) for f in names}
    run = {"cwd": os.path.join(base, "work"), "env": {**env, **RU_LOCALE},
           "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    holder = subprocess.Popen([wine, "cmd", "/c", "hold.bat"], **run)
    time.sleep(3)  # cmd.exe has the file open by now
    starts = [subprocess.Popen([wine, main + "\\duet.exe", "-c", "echo hi"], **run)
              for _ in range(6)]
    faults = []
    for p in starts:
        try:
            p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            faults.append("a start did not end within 60 s")
    held = b"\r\n" not in open(os.path.join(app, "config.json"), "rb").read()
    holder.wait(timeout=60)
    after = {os.path.relpath(os.path.join(d, f), base)
             for d, _, names in os.walk(base) for f in names}
    if after - before:
        faults.append(f"left behind: {sorted(after - before)}")
    if not held:
        faults.append("config.json was rewritten while held: the held rewrite was not tried")
    # Started again with nothing holding it, the rewrite goes through.
    subprocess.run([wine, main + "\\duet.exe", "-c", "echo hi"], **run, timeout=60)
    with open(os.path.join(app, "config.json"), "rb") as f:
        if f.read() != pack_copy("ru")(stage).encode():
            faults.append("config.json not rewritten once nothing held it")
    return faults


def find_tool(name):
    found = shutil.which(name) or os.path.join("/usr/lib/wine", name)
    if not os.path.exists(found):
        sys.exit(f"wine_table: {name} is not installed")
    return found


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if text is None:
        os.remove(path)
        return
    if isinstance(text, bytes):
        with open(path, "wb") as f:
            f.write(text)
        return
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def prepare(stage, root, n, row):
    """Makes the row's installation and working folder; returns them as Windows paths."""
    base = os.path.join(root, "drive_c", "duet tests", str(n))
    app = os.path.join(base, row.app)
    shutil.copytree(stage, app, ignore=shutil.ignore_patterns("duet.exe"))
    os.link(os.path.join(stage, "duet.exe"), os.path.join(app, "duet.exe"))
    os.makedirs(os.path.join(base, "work"))
    base_files = {k: v for k, v in BASE_FILES.items()
                  if not (row.shipped and k.startswith("app/"))}
    for path, text in {**base_files, **row.files}.items():
        # "/x" is C:\x, "app/x" is in the installation, anything else below the row's own folder.
        path = row.app + path[3:] if path.startswith("app/") else path
        inside = (root, "drive_c", path[1:]) if path[0] == "/" else (base, path)
        write(os.path.join(*inside), text)
    for path, text in row.own.items():
        own = own_folder(root)[0]
        write(os.path.join(own, path) if path else own, text)
    return base, f"C:\\duet tests\\{n}\\{row.app}", f"C:\\duet tests\\{n}\\work"


def own_folder(root):
    """The user's own folder, %APPDATA%\\duet, here and as Windows sees it. Wine sets APPDATA
    from the prefix's profile whatever the environment holds."""
    pattern = os.path.join(root, "drive_c", "users", "*", "AppData", "Roaming")
    roaming = [p for p in glob.glob(pattern) if p.split(os.sep)[-3] != "Public"][0]
    user = roaming.split(os.sep)[-3]
    return os.path.join(roaming, "duet"), f"C:\\users\\{user}\\AppData\\Roaming\\duet"


def clear_own_folder(root):
    own = own_folder(root)[0]
    if os.path.isdir(own):
        shutil.rmtree(own)
    elif os.path.exists(own):
        os.remove(own)


def fill(text, main, work):
    return text.replace("{main}", main).replace("{work}", work).replace(
        "{path}", work.replace("C:", "").replace("\\", "/"))


def mci_commands(trace):
    """The command strings sent to mciSendStringW, from Wine's +mci trace, repeats dropped."""
    sent = re.findall(r'trace:mci:mciSendStringW \(L"((?:[^"\\]|\\.)*)"',
                      trace.decode(errors="replace"))
    out = []
    for command in (re.sub(r"\\(.)", r"\1", c) for c in sent):
        if not out or out[-1] != command:
            out.append(command)
    return out


def run_row(wine, env, stage, root, n, row):
    base, main, work = prepare(stage, root, n, row)
    args = [fill(a, main, work) for a in row.args]
    # Output goes to files, not pipes: a Wine service started meanwhile may hold a pipe open.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            code = subprocess.run([wine, main + "\\duet.exe", *args],
                                  cwd=os.path.join(base, "work"), env={**env, **row.env},
                                  input=row.stdin.encode(), stdout=out, stderr=err,
                                  timeout=60).returncode
        except subprocess.TimeoutExpired:
            return ["no end within 60 s"]
        out.seek(0)
        err.seek(0)
        proc = subprocess.CompletedProcess(args, code, out.read(), err.read())
    faults = []
    want = fill(row.out, main, work).encode()
    if proc.stdout != want:
        faults.append(f"stdout {proc.stdout!r}\n      want {want!r}")
    if proc.returncode != row.status:
        faults.append(f"status {proc.returncode}, want {row.status}")
    want_err = row.err and fill(row.err, main, work).replace("{own}", own_folder(root)[1])
    if row.err is not None and proc.stderr != want_err.encode():
        faults.append(f"stderr {proc.stderr!r}\n      want {want_err.encode()!r}")
    if row.mci is not None:
        want = [fill(command, main, work) for command in row.mci]
        if mci_commands(proc.stderr) != want:
            faults.append(f"media commands {mci_commands(proc.stderr)}\n      want {want}")
    for path, text in row.after.items():
        text = text(stage) if callable(text) else text
        with open(os.path.join(base, path), "rb") as f:
            got = f.read()
        if got != text.encode():
            faults.append(f"{path} {got[:80]!r}...\n      want {text.encode()[:80]!r}...")
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: wine_table.py STAGE_DIR")
    stage = os.path.abspath(sys.argv[1])
    wine, wineserver = find_tool("wine"), find_tool("wineserver")
    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="duet-wine-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
    # A UTF-8 locale without a language: Wine reads the arguments as UTF-8, and no pack is chosen.
    # Wine plays through ALSA: a default device that discards what it gets stands in for a sound
    # card, which the machine need not have.
    write(os.path.join(root, "home", ".asoundrc"),
          'pcm.!default { type file slave.pcm "null" file "/dev/null" format "raw" }\n')
    env.update(WINEPREFIX=root, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               LANG="C.UTF-8", LC_ALL="C.UTF-8", LOGNAME="tester", HOME=os.path.join(root, "home"))
    failed = 0
    try:
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "timeout": 300}
        subprocess.run([wineserver, "-p"], env=env, **quiet)  # stays up until the end
        subprocess.run([wine, "wineboot", "--init"], env=env, check=True, **quiet)
        # The first program starts Wine's services; they must not inherit a row's output.
        # It also makes Wine report Windows 10, as the prompt's system release shows.
        subprocess.run([wine, "reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/d", "win10",
                        "/f"], env=env, check=True, **quiet)
        faults = resource_faults(stage) + icon_faults(stage)
        if faults:
            failed += 1
            print("FAIL 0: duet.exe's version resource, manifest and icon")
            for fault in faults:
                print("    " + fault)
        for n, row in enumerate(ROWS, 1):
            faults = run_row(wine, env, stage, root, n, row)
            clear_own_folder(root)
            if faults:
                failed += 1
                print(f"FAIL {n}: duet.exe {' '.join(row.args)!r}")
                for fault in faults:
                    print("    " + fault)
        faults = parallel_start_faults(wine, env, stage, root, len(ROWS) + 1)
        if faults:
            failed += 1
            print(f"FAIL {len(ROWS) + 1}: six parallel starts")
            for fault in faults:
                print("    " + fault)
        for n, row in enumerate(wine_console.ROWS, len(ROWS) + 2):
            base, main, work = prepare(stage, root, n, Row([], "", files=row.files, app=row.app))
            faults = wine_console.run(row, wine, env, base, main)
            if faults:
                failed += 1
                print(f"FAIL {n}: console: {row.name}")
                for fault in faults:
                    print("    " + fault)
    finally:
        subprocess.run([wineserver, "-k"], env=env)
        shutil.rmtree(root, ignore_errors=True)
    seconds = time.monotonic() - started
    total = 2 + len(ROWS) + len(wine_console.ROWS)
    print(f"wine table: {total - failed} of {total} rows passed in {seconds:.0f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
