"""A layout name pasted into the settings window past what the configuration file
holds: the field stops at its limit, the file keeps a name the program reads back,
and the next start keeps the layouts instead of setting the file aside."""

import glob
import os
import select
import subprocess
import tempfile
import unittest

from desktop import START_TIMEOUT, Desktop, Tessadex, start_tessadex, stop_tessadex, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
# The file's limit for any string, in bytes of UTF-8.
STRING_BYTES = 8192

desktop = Desktop(1920, 1080, [("MAIN", 0, 0, 1920, 1080, "screen")])
program = None


def setUpModule():
    global program
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


def copy_to_clipboard(text):
    """A GTK client that owns the clipboard with the text, once it says so."""
    with tempfile.NamedTemporaryFile("w", dir=desktop.folder, delete=False, encoding="utf-8") as f:
        f.write(text)
    holder = desktop.spawn(["/usr/bin/python3", os.path.join(HERE, "clipboard.py"), f.name],
                           env={"NO_AT_BRIDGE": "1"}, stdout=subprocess.PIPE, text=True)
    # The helper answers one line once it owns the selection; it ends with the desktop.
    readable, _, _ = select.select([holder.stdout], [], [], START_TIMEOUT)
    line = holder.stdout.readline() if readable else "nothing"
    assert line.strip() == "ready", f"the clipboard's owner answered {line!r}"


class LayoutNameLimit(unittest.TestCase):
    def test_a_pasted_name_past_the_file_limit_is_cut_and_the_configuration_survives_a_restart(self):
        global program
        layouts_before = [layout["id"] for layout in program.config()["layouts"]]
        copy_to_clipboard("N" * (STRING_BYTES + 1000))

        self.assertEqual(program.command("settings").returncode, 0)
        window = wait_until(desktop.settings_window, "the settings window")
        desktop.activate(window)
        program.sync()
        # The layouts list has the focus, the first layout selected; after it come the
        # template pull-down, duplicate, delete, then the name field.
        for _ in range(4):
            desktop.key("Tab")
        desktop.key("ctrl+a")
        desktop.key("ctrl+v")
        program.sync()

        name = wait_until(lambda: (lambda n: n if n.startswith("N") else None)(program.config()["layouts"][0]["name"]),
                          "the pasted name on disk")
        self.assertLessEqual(len(name.encode()), STRING_BYTES)
        self.assertEqual(name, "N" * len(name))

        self.assertEqual(program.terminate(), 0)
        program.__exit__()
        program = Tessadex(desktop)
        program.wait_ready()
        config = program.config()
        self.assertEqual([layout["id"] for layout in config["layouts"]], layouts_before)
        self.assertEqual(config["layouts"][0]["name"], name)
        folder = os.path.dirname(program.config_path)
        self.assertEqual(glob.glob(os.path.join(folder, "config.unreadable-*")), [])


if __name__ == "__main__":
    unittest.main()
