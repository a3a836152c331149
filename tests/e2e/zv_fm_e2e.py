#!/usr/bin/env python3
"""A file manager's right-click item, chosen on two files, under a real X server.

Usage: zv_fm_e2e.py --stage STAGE_USR FILE_MANAGER

STAGE_USR is the /usr of a staged install; its bin is put first on PATH, as
an installed program is found. The item's command line is built and run as
the file manager would (for Nautilus and Caja, the installed extension is
imported with a stand-in module and its item activated). The first file's
window must come up with that file selected (its path is the caption), with
no window for the second; once it is closed, the second file's window.
The display comes from ZV_E2E_DISPLAY (scripts/with-xvfb.sh); without it the
case exits with SKIP_CODE.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fm_actions  # noqa: E402
from zv_e2e import SKIP_CODE, WAIT, Display, Failure, check, fixture, wait_until  # noqa: E402


class Windows:
    """The visible top-level windows of the display, by caption."""

    def __init__(self, display):
        self.display = display

    def captions(self):
        out = self.display.xdotool("search", "--onlyvisible", "--name", ".", check_rc=False)
        found = {}
        for wid in out.split():
            found[wid] = self.display.xdotool("getwindowname", wid, check_rc=False).rstrip("\n")
        return found

    def titled(self, title):
        def probe():
            for wid, name in self.captions().items():
                if name == title:
                    return wid
            return None
        try:
            return wait_until(f"a window titled {title!r}", probe)
        except Failure as e:
            raise Failure(f"{e}; windows: {list(self.captions().values())}") from None

    def close(self, wid):
        self.display.xdotool("windowfocus", "--sync", wid)
        self.display.key("Escape")
        wait_until("the window to close", lambda: wid not in self.captions())


def start(fm, stage, paths, env):
    """Chooses the item on the selection; returns the process it started."""
    if fm in fm_actions.MODULES:
        module = fm_actions.load_extension(stage, fm)
        provider = fm_actions.provider_class(module)()
        items = provider.get_file_items([fm_actions.FileInfo(p) for p in paths])
        check(len(items) == 1, f"expected one item for two files, got {items}")
        saved = dict(os.environ)
        os.environ.update(env)
        try:
            items[0].activate()
        finally:
            os.environ.clear()
            os.environ.update(saved)
        check(len(module.children) == 1, "the item started nothing")
        return module.children[0]
    return subprocess.Popen(fm_actions.action_argv(stage, fm, paths), env=env,
                            start_new_session=True)


def run(fm, stage, display, tmp):
    folder = os.path.join(tmp, "我的 资料")
    os.mkdir(folder)
    first, _ = fixture(folder, "年度 报告.doc", size=600)
    second, _ = fixture(folder, "第二 份 '草稿'.bin", size=600)
    env = dict(os.environ, DISPLAY=display.env["DISPLAY"], QT_QPA_PLATFORM="xcb",
               LC_ALL="C.UTF-8", HOME=tmp, XDG_RUNTIME_DIR=tmp, temp=tmp, TMPDIR=tmp,
               PATH=os.path.join(stage, "bin") + os.pathsep + os.environ.get("PATH", ""))
    proc = start(fm, stage, [first, second], env)
    try:
        windows = Windows(display)
        wid = windows.titled(first)
        # Give a wrongly started second window the time to show.
        time.sleep(1.0)
        captions = list(windows.captions().values())
        check(second not in captions, f"both windows are open at once: {captions}")
        windows.close(wid)
        wid = windows.titled(second)
        windows.close(wid)
        try:
            rc = proc.wait(timeout=WAIT)
        except Exception:
            raise Failure("the item's command still runs after both windows closed") from None
        check(rc == 0, f"the item's command ended with status {rc}")
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stage", required=True)
    parser.add_argument("fm", choices=sorted(fm_actions.FILES))
    args = parser.parse_args()
    name = os.environ.get("ZV_E2E_DISPLAY")
    if not name:
        print("SKIP: ZV_E2E_DISPLAY is not set; run under scripts/with-xvfb.sh")
        return SKIP_CODE
    tmp = tempfile.mkdtemp(prefix="zv-fm-e2e-")
    try:
        run(args.fm, os.path.abspath(args.stage), Display(name), tmp)
    except Failure as e:
        print(f"FAIL ({args.fm}): {e}\nfiles kept in {tmp}")
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    print(f"ok ({args.fm})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
