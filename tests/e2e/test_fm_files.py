#!/usr/bin/env python3
"""The installed right-click items of the file managers, without a display.

Usage: test_fm_files.py --stage STAGE_USR [unittest options]

STAGE_USR is the /usr of a staged install. The desktop-format files go
through desktop-file-validate; each item's command line, built as its file
manager builds it, is run with a stand-in window program on PATH that logs
its arguments; the Python extensions are imported with a stand-in for the
file manager's module.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fm_actions  # noqa: E402

STAGE = None

# Blanks, Chinese, quotes of both kinds, a dollar sign and a leading dash:
# whatever a shell or a quoting rule could take apart.
NAMES = ["年度 报告 (终稿).doc", "第二 份 \"引号\" 'it''s' $HOME.bin", "-n 三"]

# The stand-in: logs its arguments, NUL-separated, and when it started and
# ended, so a run that overlaps the next one shows.
FAKE_WINDOW = """#!/bin/sh
printf 'start %s\\0' "$#" >>"$ZV_FAKE_LOG"
for a do printf '%s\\0' "$a" >>"$ZV_FAKE_LOG"; done
sleep 0.2
printf 'end\\0' >>"$ZV_FAKE_LOG"
"""


class FileManagerCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zv-fm-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.folder = os.path.join(self.tmp, "我的 文件")
        os.mkdir(self.folder)
        self.paths = []
        for name in NAMES:
            path = os.path.join(self.folder, name)
            with open(path, "wb") as f:
                f.write(b"data")
            self.paths.append(path)
        bindir = os.path.join(self.tmp, "bin")
        os.mkdir(bindir)
        fake = os.path.join(bindir, "zandrovelkis")
        with open(fake, "w") as f:
            f.write(FAKE_WINDOW)
        os.chmod(fake, 0o755)
        self.log = os.path.join(self.tmp, "calls.log")
        self.env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""),
                        ZV_FAKE_LOG=self.log)

    def calls(self):
        """[(arguments...)] of each run of the window, checked not to overlap."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            items = f.read().decode("utf-8").split("\0")[:-1]
        calls, i = [], 0
        while i < len(items):
            self.assertTrue(items[i].startswith("start "), f"log out of step: {items}")
            n = int(items[i].split()[1])
            args = tuple(items[i + 1:i + 1 + n])
            self.assertEqual(items[i + 1 + n], "end", f"a run overlapped the next: {items}")
            calls.append(args)
            i += n + 2
        return calls

    def run_argv(self, argv):
        r = subprocess.run(argv, env=self.env, cwd=self.tmp, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))


class DesktopFormatFiles(FileManagerCase):
    def validate(self, fm, allowed=()):
        path = os.path.join(STAGE, fm_actions.FILES[fm])
        r = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        complaints = [line for line in (r.stdout + r.stderr).splitlines()
                      if line.strip() and not any(a in line for a in allowed)]
        self.assertEqual(complaints, [], f"desktop-file-validate {path}")

    def test_thunar_send_to_entry_is_valid(self):
        self.validate("thunar")

    def test_kio_service_menu_is_valid_but_for_its_kde_type(self):
        # "Service" is KDE's type; the validator knows only Application's keys.
        self.validate("dolphin", allowed=[
            'but the type is "Service" while this key is only valid for type "Application"'])

    def test_nemo_action_shows_on_files_only(self):
        action = fm_actions.read_key_file(
            os.path.join(STAGE, fm_actions.FILES["nemo"]))["Nemo Action"]
        self.assertEqual(action.get("Selection"), "notnone")
        self.assertEqual(action.get("Extensions"), "nodirs;")
        self.assertIn("Name[zh_CN]", action)
        self.assertIn("%F", action["Exec"])

    def test_each_command_line_opens_one_window_per_file_in_turn(self):
        for fm in ("dolphin", "thunar", "nemo"):
            with self.subTest(fm):
                if os.path.exists(self.log):
                    os.remove(self.log)
                argv = fm_actions.action_argv(STAGE, fm, self.paths)
                self.run_argv(argv)
                self.assertEqual(self.calls(), [(p,) for p in self.paths])

    def test_labels_in_chinese_and_english(self):
        for fm, group in (("dolphin", "Desktop Action protect"), ("thunar", "Desktop Entry"),
                          ("nemo", "Nemo Action")):
            with self.subTest(fm):
                keys = fm_actions.read_key_file(os.path.join(STAGE, fm_actions.FILES[fm]))[group]
                self.assertEqual(keys["Name[zh_CN]"], "用 Zandrovelkis 加密/解密")
                self.assertEqual(keys["Name"], "Encrypt/Decrypt with Zandrovelkis")


class PythonExtensions(FileManagerCase):
    def items(self, module, *args):
        return fm_actions.provider_class(module)().get_file_items(*args)

    def test_items_for_files_and_none_for_folders(self):
        for fm in ("nautilus", "caja"):
            with self.subTest(fm):
                module = fm_actions.load_extension(STAGE, fm)
                files = [fm_actions.FileInfo(p) for p in self.paths]
                folder = fm_actions.FileInfo(self.folder)
                fifo = os.path.join(self.tmp, "fifo")
                if not os.path.exists(fifo):
                    os.mkfifo(fifo)
                # nautilus-python 4 passes the files alone; older versions and caja-python
                # the window first.
                for call in ((files,), (object(), files)):
                    items = self.items(module, *call)
                    self.assertEqual(len(items), 1)
                    self.assertEqual(items[0].icon, "zandrovelkis")
                for selection in ([folder], [files[0], folder], [fm_actions.FileInfo(fifo)],
                                  [fm_actions.FileInfo(self.paths[0], scheme="sftp")], []):
                    self.assertEqual(self.items(module, selection), [],
                                     [f.path for f in selection])

    def test_an_item_where_menu_items_take_no_tip_or_icon(self):
        module = fm_actions.load_extension(STAGE, "nautilus", fm_actions.BareMenuItem)
        [item] = self.items(module, [fm_actions.FileInfo(self.paths[0])])
        self.assertIn("Zandrovelkis", item.label)

    def test_label_follows_the_language(self):
        module = fm_actions.load_extension(STAGE, "nautilus")
        for env, label in (({"LANG": "zh_CN.UTF-8"}, "用 Zandrovelkis 加密/解密"),
                           ({"LANGUAGE": "zh_CN:en", "LANG": "en_US.UTF-8"},
                            "用 Zandrovelkis 加密/解密"),
                           ({"LC_ALL": "en_GB.UTF-8", "LANG": "zh_CN.UTF-8"},
                            "Encrypt/Decrypt with Zandrovelkis"),
                           ({"LANG": "zh_TW.UTF-8"}, "Encrypt/Decrypt with Zandrovelkis"),
                           ({}, "Encrypt/Decrypt with Zandrovelkis")):
            with self.subTest(env):
                self.assertEqual(module.LABELS[module.chinese(env)][0], label)

    def test_activating_opens_one_window_per_file_in_turn(self):
        for fm in ("nautilus", "caja"):
            with self.subTest(fm):
                if os.path.exists(self.log):
                    os.remove(self.log)
                module = fm_actions.load_extension(STAGE, fm)
                saved = dict(os.environ)
                os.environ.update(self.env)
                try:
                    [item] = self.items(module, [fm_actions.FileInfo(p) for p in self.paths])
                    item.activate()
                finally:
                    os.environ.clear()
                    os.environ.update(saved)
                [child] = module.children
                self.assertEqual(child.wait(timeout=60), 0)
                self.assertEqual(self.calls(), [(p,) for p in self.paths])


def main():
    global STAGE
    parser = argparse.ArgumentParser()
    parser.add_argument("--stage", required=True)
    args, rest = parser.parse_known_args()
    STAGE = os.path.abspath(args.stage)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
