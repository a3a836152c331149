#!/usr/bin/env python3
"""Drives the real Zandrovelkis window in an X server with xdotool.

Usage: zv_e2e.py --app BINARY [--cli BINARY] [--desktop FILE] CASE
       zv_e2e.py --app BINARY screenshot OUT.png

The X display comes from ZV_E2E_DISPLAY (scripts/with-xvfb.sh sets it); without
it every case exits with SKIP_CODE. Each case works in a fresh temporary folder,
which is also the program's temporary folder, so a working copy left behind is
seen. Every wait has a deadline, and the program is killed when a case ends.
"""

import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP_CODE = 77
WAIT = 20.0  # seconds: generous for a loaded machine, never reached when all is well

TITLE = "Zandrovelkis-Morvantel's production"
CONFIRM = "确定"
RESULT = "结果"

# Header block template: count and maximum placeholders, marker, magic word, marker.
TEMPLATE = b"00\xdfZANDROVELKIS\xdf"
TRAILER_ONE_LAYER = 32 + 1 + 16


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait_until(what, probe, timeout=WAIT):
    """Polls probe() until it returns something truthy; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f}s waiting for {what}")
        time.sleep(0.05)


class Display:
    def __init__(self, name):
        self.env = dict(os.environ, DISPLAY=name, LC_ALL="C.UTF-8")

    def xdotool(self, *args, check_rc=True):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                           encoding="utf-8", errors="replace", timeout=15)
        if check_rc and r.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "25", text)


class App:
    """One run of the window program."""

    def __init__(self, display, argv, cwd, tmp, env=None):
        self.display = display
        env = dict(os.environ, DISPLAY=display.env["DISPLAY"], QT_QPA_PLATFORM="xcb",
                   LC_ALL="C.UTF-8", HOME=tmp, XDG_RUNTIME_DIR=tmp, temp=tmp, TMPDIR=tmp,
                   **(env or {}))
        self.log = open(os.path.join(tmp, "app.log"), "ab")
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT)

    def windows(self):
        """The program's visible top-level windows as {id: title}."""
        if self.proc.poll() is not None:
            raise Failure(f"the program ended unexpectedly (exit status {self.proc.returncode})")
        out = self.display.xdotool("search", "--onlyvisible", "--pid", str(self.proc.pid),
                                   check_rc=False)
        found = {}
        for wid in out.split():
            name = self.display.xdotool("getwindowname", wid, check_rc=False)
            found[wid] = name.rstrip("\n")
        return found

    def main_window(self, title):
        """Waits until the main window shows title as its caption; returns its id."""
        def probe():
            for wid, name in self.windows().items():
                if name == title:
                    return wid
            return None
        try:
            return wait_until(f"the main window titled {title!r}", probe)
        except Failure as e:
            raise Failure(f"{e}; windows seen: {self.windows()}") from None

    def focus(self, wid):
        self.display.xdotool("windowfocus", "--sync", wid)

    def box(self, caption, main):
        """Waits for the message box with caption beside the main window.

        Any other new window (such as a framework error box) fails at once, with
        its caption, rather than being mistaken for the expected one."""
        def probe():
            others = {w: n for w, n in self.windows().items() if w != main}
            for wid, name in others.items():
                if name == caption:
                    return wid
            if others:
                raise Failure(f"expected the box {caption!r}, got {list(others.values())}")
            return None
        return wait_until(f"the box {caption!r}", probe)

    def answer(self, wid, *keys):
        """Focuses a box, presses keys and waits until it has gone."""
        self.focus(wid)
        self.display.key(*keys)
        wait_until("the box to close", lambda: wid not in self.windows())

    def wait_exit(self):
        try:
            return self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the program is still running after Escape") from None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(timeout=WAIT)
        self.log.close()


def fixture(folder, name, size=3000):
    """A file whose every byte matters: text and binary mixed."""
    path = os.path.join(folder, name)
    data = bytes((i * 131 + 7) % 256 for i in range(size // 2)) + b"plain text line\n" * (
        (size - size // 2) // 16)
    with open(path, "wb") as f:
        f.write(data)
    return path, data


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_one_layer(path, original):
    """The file holds the body (changed, same length) and a one-layer trailer."""
    data = read(path)
    check(len(data) == len(original) + TRAILER_ONE_LAYER,
          f"expected {len(original) + TRAILER_ONE_LAYER} bytes after encryption, found {len(data)}")
    body, record, mode, header = data[:len(original)], data[-49:-17], data[-17], data[-16:]
    check(body != original, "the body was not transformed")
    k = header[2] ^ 0xDF
    check(2 <= k <= 251, f"mask byte {k} is outside 2..251")
    check(all(header[i] == TEMPLATE[i] ^ k for i in range(3, 16)),
          "the header block is not recognised")
    check(header[0] ^ k == 1, f"layer count {header[0] ^ k}, expected 1")
    check(header[1] ^ k == 1, f"maximum {header[1] ^ k}, expected the default 1")
    check(mode ^ k == 0, "the layer was not recorded as partial mode")
    verifier = bytes(b ^ k for b in record)
    check(all(c in b"0123456789abcdef" for c in verifier),
          f"the layer record is not a lowercase hex verifier: {verifier!r}")


def check_no_working_copy(folder):
    """Nothing left of the working copy, in the file's folder or the temporary one."""
    left = [n for n in os.listdir(folder) if n.endswith(".tmp")]
    check(not left, f"working copy left in {folder}: {left}")


def check_cli_decrypts(ctx, path, password, original):
    """When the command line is built, it removes the window's layer from a copy:
    the password's bytes and the trailer are the same to an independent front."""
    if not ctx.cli:
        return
    copy = os.path.join(ctx.tmp, "cli-copy.bin")
    shutil.copyfile(path, copy)
    r = subprocess.run([ctx.cli, "decrypt", copy], input=(password + "\n").encode(),
                       env=dict(os.environ, temp=ctx.tmp, TMPDIR=ctx.tmp, LC_ALL="C.UTF-8"),
                       capture_output=True, timeout=60)
    check(r.returncode == 0, "the command line could not decrypt the window's layer: "
          + (r.stdout + r.stderr).decode(errors="replace").strip())
    check(read(copy) == original, "the command line's decryption differs from the original")
    os.remove(copy)


def run_operation(app, main, answer_keys=("Return",)):
    """Enter in the dialog, Yes to the question, then dismisses the result box."""
    app.focus(main)
    app.display.key("Return")
    app.answer(app.box(CONFIRM, main), *answer_keys)
    app.answer(app.box(RESULT, main), "Return")


def type_password(app, main, password):
    app.focus(main)
    app.display.key("ctrl+a")
    app.display.type(password)


def case_argument(ctx):
    """A file given on the command line: encrypt, restart on it, a wrong password, decrypt."""
    path, original = fixture(ctx.tmp, "report.bin")

    app = ctx.start([ctx.app, path])
    main = app.main_window(path)
    type_password(app, main, "Open sesame 42")
    run_operation(app, main)
    check_one_layer(path, original)
    check_no_working_copy(ctx.tmp)
    check_cli_decrypts(ctx, path, "Open sesame 42", original)
    app.focus(main)
    app.display.key("Escape")
    check(app.wait_exit() >= 0, "the program crashed on Escape")

    # A second run finds the layer (decrypt preselected, count equals maximum).
    app = ctx.start([ctx.app, path])
    main = app.main_window(path)
    protected = read(path)
    type_password(app, main, "open sesame 42")
    run_operation(app, main)
    check(read(path) == protected, "a wrong password changed the file")
    type_password(app, main, "Open sesame 42")
    run_operation(app, main)
    check(read(path) == original, "decryption did not give the original back")
    check_no_working_copy(ctx.tmp)


def case_typed_path(ctx):
    """A whole absolute path typed key by key (every prefix passes through "/"
    and other folders): no box, the file selected; encrypt and decrypt."""
    path, original = fixture(ctx.tmp, "typed.bin", size=2500)
    cwd = os.path.join(ctx.tmp, "elsewhere")
    os.mkdir(cwd)

    app = ctx.start([ctx.app], cwd=cwd)
    main = app.main_window(TITLE)
    app.focus(main)
    app.display.type(path)
    main = app.main_window(path)
    check(list(app.windows()) == [main], f"windows while typing: {app.windows()}")
    type_password(app, main, "typed")
    run_operation(app, main)
    check_one_layer(path, original)

    # The window now shows one layer of one, so OK removes it.
    run_operation(app, main)
    check(read(path) == original, "decryption did not give the original back")
    check_no_working_copy(ctx.tmp)


def click(app, wid, x, y):
    """A left click at dialog units (x, y) of the window (172 x 162 units)."""
    out = app.display.xdotool("getwindowgeometry", wid)
    w, h = (int(v) for v in out.split("Geometry:")[1].split()[0].split("x"))
    app.display.xdotool("mousemove", "--window", wid, str(round(x * w / 172)),
                        str(round(y * h / 162)), "click", "1")


def header_of(path):
    """The layer count and the maximum recorded in a protected file's header."""
    header = read(path)[-16:]
    k = header[2] ^ 0xDF
    return header[0] ^ k, header[1] ^ k


def case_mask_focus(ctx):
    """With the password masked again (暗文 clicked twice), the blinking caret
    must not pull the focus back: clicks act, typed keys land where clicked,
    a maximum set with the arrows stays."""
    path_a, original_a = fixture(ctx.tmp, "a.bin")
    path_b, original_b = fixture(ctx.tmp, "b.bin", size=2000)

    app = ctx.start([ctx.app, path_a])
    main = app.main_window(path_a)
    type_password(app, main, "pw")
    click(app, main, 154, 33)  # 暗文
    click(app, main, 154, 33)
    time.sleep(2)
    # Into the path field, then type: the keys go into the path.
    click(app, main, 138, 14)
    time.sleep(1)
    app.display.key("End", *["BackSpace"] * len("a.bin"))
    app.display.type("b.bin")
    main = app.main_window(path_b)
    # Three clicks on the up arrow: 1 becomes 4, and stays through the blinking.
    for _ in range(3):
        click(app, main, 160, 47)
    time.sleep(2)
    # 确定 asks, and the layer is made with the password typed and that maximum.
    click(app, main, 45, 148)
    app.answer(app.box(CONFIRM, main), "Return")
    app.answer(app.box(RESULT, main), "Return")
    check(header_of(path_b) == (1, 4), f"count and maximum {header_of(path_b)}, expected (1, 4)")
    check(read(path_a) == original_a, "the first file changed")
    check_cli_decrypts(ctx, path_b, "pw", original_b)
    # 浏览 opens the file dialog.
    click(app, main, 154, 14)
    browse = wait_until("the file dialog", lambda: next(
        (w for w, n in app.windows().items() if w != main), None))
    app.answer(browse, "Escape")
    # 取消 ends the program.
    click(app, main, 126, 148)
    check(app.wait_exit() >= 0, "the program crashed on 取消")



def shot(app, wid, path, crop=None):
    """The window's image as it is on the screen now, optionally cropped to
    (x, y, w, h) in dialog units."""
    args = ["import", "-window", wid]
    if crop:
        out = app.display.xdotool("getwindowgeometry", wid)
        w, h = (int(v) for v in out.split("Geometry:")[1].split()[0].split("x"))
        x, y, cw, ch = crop
        args += ["-crop", f"{round(cw * w / 172)}x{round(ch * h / 162)}"
                          f"+{round(x * w / 172)}+{round(y * h / 162)}"]
    r = subprocess.run([*args, path], env=app.display.env, capture_output=True, text=True,
                       timeout=30)
    check(r.returncode == 0, f"import failed: {r.stderr.strip()}")
    return read(path)


def pixels_differ(a, b, env):
    """How many pixels two images differ in (ImageMagick's compare)."""
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], env=env,
                       capture_output=True, text=True, timeout=30)
    return int(float(r.stderr.split()[0]))


def case_progress(ctx):
    """A large file in full mode: the window keeps painting while it works (a
    window placed over it and taken away leaves no trace), the progress moves,
    Escape stops the work and the file is left as it was."""
    path = os.path.join(ctx.tmp, "large.bin")
    with open(path, "wb") as f:
        f.write(bytes(range(256)) * 4096)
        f.truncate(768 << 20)
    before = os.stat(path)
    head = read(path)[:1 << 20]

    app = ctx.start([ctx.app, path], env={"ZV_TEST_SLOW_PIECES_MS": "6"})
    main = app.main_window(path)
    type_password(app, main, "large")
    click(app, main, 36, 125)  # 全部操作
    app.focus(main)
    app.display.key("Return")
    app.answer(app.box(CONFIRM, main), "Return")
    time.sleep(1.0)
    upper = (0, 0, 172, 136)  # everything above the progress row
    row = (0, 136, 172, 26)
    a_upper = os.path.join(ctx.tmp, "a-upper.png")
    a_row = os.path.join(ctx.tmp, "a-row.png")
    shot(app, main, a_upper, upper)
    shot(app, main, a_row, row)

    # Another window over the dialog, then gone again.
    cover = App(app.display, [ctx.app], ctx.tmp, ctx.tmp)
    try:
        wid = wait_until("the covering window", lambda: next(iter(
            app.display.xdotool("search", "--onlyvisible", "--pid", str(cover.proc.pid),
                                check_rc=False).split()), None))
        geo = app.display.xdotool("getwindowgeometry", main)
        x, y = geo.split("Position:")[1].split()[0].split(",")[:2]
        app.display.xdotool("windowmove", wid, x, y)
        time.sleep(0.3)
    finally:
        cover.kill()
    time.sleep(0.5)
    b_upper = os.path.join(ctx.tmp, "b-upper.png")
    b_row = os.path.join(ctx.tmp, "b-row.png")
    shot(app, main, b_upper, upper)
    shot(app, main, b_row, row)
    check(pixels_differ(a_upper, b_upper, app.display.env) == 0,
          "the window did not repaint where the other window had been")
    check(pixels_differ(a_row, b_row, app.display.env) > 0, "the progress shown did not change")

    # Escape stops it; a box says the file was left as it was.
    app.focus(main)
    app.display.key("Escape")
    app.answer(app.box("取消", main), "Return")
    after = os.stat(path)
    check(after.st_size == before.st_size and after.st_mtime_ns == before.st_mtime_ns,
          "the file changed after the stop")
    check(read(path)[:1 << 20] == head, "the file's content changed after the stop")
    check_no_working_copy(ctx.tmp)
    check(main in app.windows(), "the window is gone after the stop")


def case_answer_no(ctx):
    """No to the question touches nothing and keeps the window open."""
    path, original = fixture(ctx.tmp, "keep.bin", size=100)
    before = os.stat(path)

    app = ctx.start([ctx.app, path])
    main = app.main_window(path)
    type_password(app, main, "no thanks")
    app.display.key("Return")
    app.answer(app.box(CONFIRM, main), "Escape")
    # Give a wrongly started operation the time to show its result box.
    time.sleep(0.5)
    check(list(app.windows()) == [main], f"windows after No: {app.windows()}")
    after = os.stat(path)
    check(read(path) == original, "the file changed after No")
    check(after.st_mtime_ns == before.st_mtime_ns, "the file was rewritten after No")
    check_no_working_copy(ctx.tmp)
    app.focus(main)
    app.display.key("Escape")
    check(app.wait_exit() >= 0, "the program crashed on Escape")


def case_escape(ctx):
    """Escape ends the program at once, with no file selected."""
    app = ctx.start([ctx.app])
    main = app.main_window(TITLE)
    app.focus(main)
    app.display.key("Escape")
    check(app.wait_exit() >= 0, "the program crashed on Escape")


def case_desktop_entry(ctx):
    """The desktop entry's Exec line, as a file manager runs it for "Open With"."""
    check(ctx.desktop, "--desktop is required for this case")
    folder = os.path.join(ctx.tmp, "my data")
    os.mkdir(folder)
    path, original = fixture(folder, "报告 一.doc", size=1200)

    exec_line = None
    with open(ctx.desktop, encoding="utf-8") as f:
        for line in f:
            if line.startswith("Exec="):
                exec_line = line[len("Exec="):].strip()
    check(exec_line, "the desktop entry has no Exec line")
    argv = []
    for word in shlex.split(exec_line):
        if word == "%f":
            argv.append(path)
        elif not (len(word) == 2 and word[0] == "%"):
            argv.append(word)
    check(path in argv, f"Exec={exec_line} does not pass the file")
    # The entry names the program as installed; find it on PATH as a desktop would.
    bindir = os.path.join(ctx.tmp, "bin")
    os.mkdir(bindir)
    os.symlink(os.path.abspath(ctx.app), os.path.join(bindir, os.path.basename(argv[0])))
    argv[0] = shutil.which(argv[0], path=bindir)
    check(argv[0], "the Exec program is not the window program")

    app = ctx.start(argv)
    main = app.main_window(path)
    type_password(app, main, "桌面")
    run_operation(app, main)
    check_one_layer(path, original)
    check_cli_decrypts(ctx, path, "桌面", original)
    check_no_working_copy(folder)
    check_no_working_copy(ctx.tmp)


def screenshot(ctx, out):
    """The window with a file selected, as docs/screenshot.png shows it."""
    # A short path that reads well, rather than the random temporary folder.
    folder = os.path.join(tempfile.gettempdir(), "文档")
    os.makedirs(folder, exist_ok=True)
    path, _ = fixture(folder, "年度报告.docx", size=4000)
    try:
        app = ctx.start([ctx.app, path])
        main = app.main_window(path)
        type_password(app, main, "secret")
        time.sleep(0.5)  # let the enabled OK button paint
        r = subprocess.run(["import", "-window", main, out], env=ctx.display.env,
                           capture_output=True, text=True, timeout=30)
        check(r.returncode == 0, f"import failed: {r.stderr.strip()}")
    finally:
        os.remove(path)
        if not os.listdir(folder):
            os.rmdir(folder)


CASES = {
    "argument": case_argument,
    "typed_path": case_typed_path,
    "mask_focus": case_mask_focus,
    "progress": case_progress,
    "answer_no": case_answer_no,
    "escape": case_escape,
    "desktop_entry": case_desktop_entry,
}


class Context:
    def __init__(self, display, app, cli, desktop, tmp):
        self.display, self.app, self.cli, self.desktop, self.tmp = display, app, cli, desktop, tmp
        self.apps = []

    def start(self, argv, cwd=None, env=None):
        for earlier in self.apps:
            earlier.kill()
        app = App(self.display, argv, cwd or self.tmp, self.tmp, env)
        self.apps.append(app)
        return app

    def close(self):
        for app in self.apps:
            app.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--cli")
    parser.add_argument("--desktop")
    parser.add_argument("case", choices=[*CASES, "screenshot"])
    parser.add_argument("out", nargs="?")
    args = parser.parse_args()

    name = os.environ.get("ZV_E2E_DISPLAY")
    if not name:
        print("SKIP: ZV_E2E_DISPLAY is not set; run under scripts/with-xvfb.sh")
        return SKIP_CODE
    tmp = tempfile.mkdtemp(prefix="zv-e2e-")
    cli = os.path.abspath(args.cli) if args.cli else None
    ctx = Context(Display(name), os.path.abspath(args.app), cli, args.desktop, tmp)
    try:
        if args.case == "screenshot":
            screenshot(ctx, os.path.abspath(args.out))
        else:
            CASES[args.case](ctx)
    except Failure as e:
        ctx.close()
        print(f"FAIL ({args.case}): {e}")
        log = os.path.join(tmp, "app.log")
        if os.path.exists(log):
            print("program output:\n" + read(log).decode(errors="replace"))
        print(f"files kept in {tmp}")
        return 1
    finally:
        ctx.close()
    shutil.rmtree(tmp, ignore_errors=True)
    print(f"ok ({args.case})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
