"""The program as `cmake --install` places it (prefix /usr, into a private folder as
into /): every file in its place, a desktop entry that desktop-file-validate passes
and that names the installed program, its icon and the window class the program's
windows really carry, icons of the sizes their folders say, a manual page that man
reads without a warning and that tells the options, shortcuts and version of the
installed program. The installed program runs on a private desktop.

TESSADEX_INSTALLED_ROOT names the folder, TESSADEX_BINARY the installed program.
"""

import configparser
import gzip
import os
import re
import struct
import subprocess
import unittest

from desktop import BINARY, Desktop, start_tessadex, stop_tessadex

ROOT = os.environ.get("TESSADEX_INSTALLED_ROOT", "")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ENTRY = "usr/share/applications/tessadex.desktop"
MAN_PAGE = "usr/share/man/man1/tessadex.1.gz"

desktop = Desktop(1280, 800, [("MAIN", 0, 0, 1280, 800, "screen")], dock=True)
program = None


def setUpModule():
    global program
    if not ROOT or os.path.realpath(BINARY) != os.path.join(os.path.realpath(ROOT), "usr/bin/tessadex"):
        raise RuntimeError("TESSADEX_BINARY must be the program installed under TESSADEX_INSTALLED_ROOT")
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


def installed(path):
    return os.path.join(ROOT, path)


def desktop_entry(path=ENTRY):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(installed(path), encoding="utf-8")
    return parser["Desktop Entry"]


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", header[16:24])


def window_class(window):
    """The class half of the window's WM_CLASS."""
    values = re.findall(r'"([^"]*)"', desktop.run("xprop", "-id", str(window), "WM_CLASS"))
    return values[1] if len(values) == 2 else None


class Installed(unittest.TestCase):
    def test_every_file_is_in_its_place(self):
        files = ["usr/bin/tessadex", "usr/libexec/tessadex/tessadex-app", ENTRY, MAN_PAGE, "usr/share/icons/hicolor/scalable/apps/tessadex.svg",
                 "usr/share/doc/tessadex/README.md", "usr/share/doc/tessadex/copyright",
                 "usr/share/doc/tessadex/changelog.gz", "usr/share/tessadex/kwin/agent.js"]
        files += [f"usr/share/icons/hicolor/{size}x{size}/apps/tessadex.png" for size in ICON_SIZES]
        for path in files:
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(installed(path)))
        for program in ("usr/bin/tessadex", "usr/libexec/tessadex/tessadex-app"):
            self.assertTrue(os.access(installed(program), os.X_OK), program)

    def test_each_bitmap_icon_has_the_size_its_folder_names(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                self.assertEqual(png_size(installed(f"usr/share/icons/hicolor/{size}x{size}/apps/tessadex.png")),
                                 (size, size))

    def test_the_desktop_entry_is_valid_and_starts_the_installed_program(self):
        result = subprocess.run(["desktop-file-validate", installed(ENTRY)], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        entry = desktop_entry()
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Exec"].split()[0], "tessadex")
        self.assertTrue(os.path.isfile(installed("usr/bin/" + entry["Exec"].split()[0])))
        self.assertTrue(os.path.isfile(installed(f"usr/share/icons/hicolor/scalable/apps/{entry['Icon']}.svg")))
        self.assertIn("Utility;", entry["Categories"])
        self.assertIn("zone;", entry["Keywords"])

    def test_a_hidden_desktop_entry_grants_the_installed_program_kwins_screen_recording(self):
        # KWin matches the program's own path, not the command's, to an entry's Exec.
        path = "usr/share/applications/tessadex-app.desktop"
        result = subprocess.run(["desktop-file-validate", installed(path)], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        entry = desktop_entry(path)
        self.assertEqual(entry["Exec"], "/usr/libexec/tessadex/tessadex-app")
        self.assertEqual(entry["NoDisplay"], "true")
        self.assertEqual(entry["X-KDE-Wayland-Interfaces"], "zkde_screencast_unstable_v1")

    def test_the_programs_windows_carry_the_class_the_desktop_entry_names(self):
        wanted = desktop_entry()["StartupWMClass"]
        icon = desktop.tray_icon()
        self.assertEqual(window_class(icon), wanted)
        self.assertEqual(window_class(desktop.choose_settings(icon)), wanted)

    def test_the_manual_page_reads_without_warnings_and_tells_what_the_program_does(self):
        result = subprocess.run(["man", "--warnings", "-l", installed(MAN_PAGE)], capture_output=True, text=True,
                                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                                     "MANWIDTH": "200"})
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        page = result.stdout
        usage = subprocess.run([BINARY, "--help"], capture_output=True, text=True, check=True).stdout
        for option in sorted(set(re.findall(r"--[a-z]+", usage))):
            with self.subTest(option=option):
                self.assertIn(option, page)
        for shortcut in sorted(set(re.findall(r"Ctrl\+Alt\+(?:Shift\+)?[A-Za-z0-9]+", usage))):
            with self.subTest(shortcut=shortcut):
                self.assertIn(shortcut, page)
        for variable in ("DISPLAY", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TESSADEX_DEBUG"):
            with self.subTest(variable=variable):
                self.assertRegex(page, rf"\n {{5,}}{variable}\b")
        version = subprocess.run([BINARY, "--version"], capture_output=True, text=True, check=True).stdout.split()[-1]
        with gzip.open(installed(MAN_PAGE), "rt", encoding="utf-8") as f:
            self.assertIn(f'"Tessadex {version}"', f.readline())


if __name__ == "__main__":
    unittest.main()
