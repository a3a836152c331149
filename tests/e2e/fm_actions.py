"""The file managers' right-click items as each file manager reads and runs them.

Shared by test_fm_files.py (the files and their command lines) and
zv_fm_e2e.py (the real window under X). STAGE is the /usr of a staged install
(DESTDIR=... cmake --install BUILD --prefix /usr).
"""

import importlib.util
import os
import shlex
import sys
import types

# Where each file manager finds its item, below /usr.
FILES = {
    "dolphin": "share/kio/servicemenus/zandrovelkis.desktop",
    "nemo": "share/nemo/actions/zandrovelkis.nemo_action",
    "thunar": "share/Thunar/sendto/zandrovelkis.desktop",
    "nautilus": "share/nautilus-python/extensions/zandrovelkis_menu.py",
    "caja": "share/caja-python/extensions/zandrovelkis_menu.py",
}
MODULES = {"nautilus": "Nautilus", "caja": "Caja"}


def read_key_file(path):
    """{group: {key: value}} of a desktop-entry-style file, values unescaped
    as GLib's and KDE's key-file readers do (\\s \\n \\t \\r \\\\)."""
    groups, group = {}, None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                group = groups.setdefault(line[1:-1], {})
                continue
            key, _, value = line.partition("=")
            out, i = [], 0
            while i < len(value):
                c = value[i]
                if c == "\\" and i + 1 < len(value):
                    i += 1
                    c = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(
                        value[i], "\\" + value[i])
                out.append(c)
                i += 1
            group[key.strip()] = "".join(out)
    return groups


def desktop_exec_argv(exec_value, paths):
    """The argument vector of a desktop entry's Exec value for the selected
    files, by freedesktop.org's desktop-entry rules (KIO for Dolphin, GIO for
    Thunar): double quotes group, and inside them a backslash escapes
    " ` $ \\; %F gives each file as an argument of its own, %f the first."""
    words, word, quoted, started, i = [], [], False, False, 0
    while i < len(exec_value):
        c = exec_value[i]
        if quoted:
            if c == "\\" and i + 1 < len(exec_value) and exec_value[i + 1] in '"`$\\':
                i += 1
                word.append(exec_value[i])
            elif c == '"':
                quoted = False
            else:
                word.append(c)
        elif c == '"':
            quoted = started = True
        elif c == " ":
            if started or word:
                words.append("".join(word))
            word, started = [], False
        else:
            word.append(c)
        i += 1
    if quoted:
        raise ValueError(f"unterminated quote in Exec={exec_value}")
    if started or word:
        words.append("".join(word))
    argv = []
    for w in words:
        if w == "%F":
            argv.extend(paths)
        elif w == "%f":
            argv.extend(paths[:1])
        elif len(w) == 2 and w[0] == "%":
            continue
        elif "%" in w:
            raise ValueError(f"field code inside a word: {w}")
        else:
            argv.append(w)
    return argv


def nemo_exec_argv(action, paths):
    """Nemo's way: %F becomes the paths, each in the Quote marks with its
    double quotes escaped, separated by blanks; GLib's shell parser (the same
    rules as POSIX sh quoting, without expansions) splits the line."""
    quote = {"double": '"', "single": "'", "backtick": "`"}.get(action.get("Quote", ""), "")
    inserted = " ".join(quote + p.replace('"', '\\"') + quote for p in paths)
    return shlex.split(action["Exec"].replace("%F", inserted))


def action_argv(stage, fm, paths):
    """The command line the file manager runs for the selection."""
    path = os.path.join(stage, FILES[fm])
    groups = read_key_file(path)
    if fm == "dolphin":
        entry = groups["Desktop Entry"]
        action = entry["Actions"].split(";")[0]
        return desktop_exec_argv(groups["Desktop Action " + action]["Exec"], paths)
    if fm == "thunar":
        return desktop_exec_argv(groups["Desktop Entry"]["Exec"], paths)
    if fm == "nemo":
        return nemo_exec_argv(groups["Nemo Action"], paths)
    raise ValueError(fm)


# --- the Python extensions, with a stand-in for the file manager's module ---

class MenuItem:
    def __init__(self, name, label, tip=None, icon=None):
        self.name, self.label, self.tip, self.icon = name, label, tip, icon
        self.handlers = []

    def connect(self, signal, handler, *data):
        self.handlers.append((signal, handler, data))

    def activate(self):
        """What the file manager does when the item is chosen."""
        for signal, handler, data in self.handlers:
            if signal == "activate":
                handler(self, *data)


class Location:
    def __init__(self, path):
        self.path = path

    def get_path(self):
        return self.path


class FileInfo:
    """A selected item as the file manager describes it to extensions."""

    def __init__(self, path, scheme="file"):
        self.path, self.scheme = path, scheme

    def get_uri_scheme(self):
        return self.scheme

    def is_directory(self):
        return os.path.isdir(self.path)

    def get_location(self):
        return Location(self.path if self.scheme == "file" else None)


class BareMenuItem(MenuItem):
    """A menu item of a file manager whose items have no tip or icon."""

    def __init__(self, name, label):
        super().__init__(name, label)


def load_extension(stage, fm, menu_item=MenuItem):
    """Imports the installed extension as the file manager's Python loader
    would, with gi.repository standing in for GObject and the file manager."""
    module_name = MODULES[fm]
    gi = types.ModuleType("gi")
    repository = types.ModuleType("gi.repository")
    gobject = types.ModuleType("gi.repository.GObject")
    gobject.GObject = type("GObject", (), {})
    fm_module = types.ModuleType("gi.repository." + module_name)
    fm_module.MenuProvider = type("MenuProvider", (), {})
    fm_module.MenuItem = menu_item
    repository.GObject = gobject
    setattr(repository, module_name, fm_module)
    gi.repository = repository
    saved = {n: sys.modules.get(n) for n in ("gi", "gi.repository")}
    sys.modules.update({"gi": gi, "gi.repository": repository,
                        "gi.repository.GObject": gobject,
                        "gi.repository." + module_name: fm_module})
    try:
        found = importlib.util.spec_from_file_location(
            f"zandrovelkis_menu_{fm}", os.path.join(stage, FILES[fm]))
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
    finally:
        for n, m in saved.items():
            if m is None:
                sys.modules.pop(n, None)
            else:
                sys.modules[n] = m
        sys.modules.pop("gi.repository.GObject", None)
        sys.modules.pop("gi.repository." + module_name, None)
    return module


def provider_class(module):
    """The extension's menu provider: the class the file manager instantiates."""
    found = [v for v in vars(module).values()
             if isinstance(v, type) and any(b.__name__ == "MenuProvider" for b in v.__mro__)]
    if len(found) != 1:
        raise ValueError(f"expected one MenuProvider class, found {found}")
    return found[0]
