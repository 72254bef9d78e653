"""Configuration files that a clumsy user or another program could leave: numbers past
64 bits, wrong types, sizes past the decoder's limits. Each is set aside unchanged
under its backup name, with the reason in the words a user reads, and the program
starts on defaults; a file at the limits starts, keeps its content and gets a menu
that still fits the display.
"""

import glob
import json
import os
import re
import unittest
import uuid

from desktop import Desktop, Tessadex

desktop = Desktop(1920, 1080, [("MAIN", 0, 0, 1920, 1080, "screen")], dock=True)
DISPLAY_KEY = "name:MAIN"


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


def new_id():
    return str(uuid.uuid4()).upper()


def layout(name, zones):
    return {"id": new_id(), "name": name,
            "zones": [{"id": new_id(), "rect": [[(k % 10) / 10, (k // 10 % 10) / 10], [0.1, 0.1]]} for k in range(zones)]}


def rule(bundle_id, zone_number):
    # Written by hand, so that the number reaches the file exactly as given.
    return ('{"id": "%s", "bundleID": "%s", "appName": "App", "zoneNumber": %s, "enabled": true}'
            % (new_id(), bundle_id, zone_number))


class ConfigLimits(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Tessadex")
        self.config_path = os.path.join(self.folder, "config.json")
        os.makedirs(self.folder, exist_ok=True)
        for path in glob.glob(os.path.join(self.folder, "*")):
            os.remove(path)

    def write(self, text):
        with open(self.config_path, "w", encoding="utf-8") as f:
            f.write(text)

    def set_aside(self):
        return glob.glob(os.path.join(self.folder, "config.unreadable-*.json"))

    def test_wrong_and_oversized_files_are_set_aside_with_the_reason(self):
        cases = [
            ("a zone number past 64 bits", '{"rules": [%s]}' % rule("org.xterm", "18446744073709551615"),
             "rules[0].zoneNumber: integer out of range"),
            ("a zone number of 2^63", '{"rules": [%s]}' % rule("org.xterm", "9223372036854775808"),
             "rules[0].zoneNumber: integer out of range"),
            ("a gap that is a string", '{"gap": "8"}', "gap: expected a number"),
            ("a zone corner that is a string",
             json.dumps({"layouts": [layout("A", 1), {**layout("B", 2), "zones": [
                 {"id": new_id(), "rect": [[0, "left"], [1, 1]]}]}]}),
             "layouts[1].zones[0].rect[0][1]: expected a number"),
            ("a layout of 1001 zones", json.dumps({"layouts": [layout("Huge", 1001)]}),
             "layouts[0].zones: more than 1000 entries"),
            ("1001 empty layouts", json.dumps({"layouts": [{"id": new_id(), "name": "", "zones": []}] * 1001}),
             "layouts: more than 1000 entries"),
            ("a layout name of 9 000 bytes", json.dumps({"layouts": [layout("n" * 9000, 1)]}),
             "layouts[0].name: longer than 8192 bytes"),
            ("a file of 20 MB", json.dumps({"layouts": [layout("n" * 20_000_000, 1)]}),
             f"cannot read {self.config_path}: larger than 16 MiB"),
        ]
        for name, text, reason in cases:
            with self.subTest(name):
                self.setUp()
                self.write(text)
                with Tessadex(desktop) as program:
                    program.wait_ready()
                    aside = self.set_aside()
                    self.assertEqual(len(aside), 1, "the file is set aside")
                    with open(aside[0], encoding="utf-8") as f:
                        self.assertTrue(f.read() == text, "the file set aside is unchanged")
                    self.assertEqual(len(program.config()["layouts"]), 6, "a new default file")
                    self.assertRegex(program.log(), re.escape(f"config unreadable ({reason}); moved to ") +
                                     r"config\.unreadable-\d+\.json")
                    self.assertEqual(program.terminate(), 0)

    def test_files_that_never_end_are_set_aside_unread_at_start_and_kept_at_reload(self):
        """A FIFO no program ever writes, a link to /dev/zero and a sparse file of 3 GiB:
        the start neither waits for them nor reads them, and sets them aside; a reload
        of a FIFO answers why at once and the program goes on."""
        def sparse(path):
            with open(path, "wb") as f:
                f.truncate(3 << 30)
        cases = [
            ("a FIFO", os.mkfifo, f"cannot read {self.config_path}: not a regular file"),
            ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path),
             f"cannot read {self.config_path}: not a regular file"),
            ("a sparse file of 3 GiB", sparse, f"cannot read {self.config_path}: larger than 16 MiB"),
        ]
        for name, make, reason in cases:
            with self.subTest(name):
                self.setUp()
                make(self.config_path)
                with Tessadex(desktop) as program:
                    program.wait_ready()
                    self.assertEqual(len(self.set_aside()), 1, "the file is set aside")
                    self.assertEqual(len(program.config()["layouts"]), 6, "a new default file")
                    self.assertIn(f"config unreadable ({reason}); moved to ", program.log())
                    self.assertEqual(program.terminate(), 0)

        self.setUp()
        with Tessadex(desktop) as program:
            program.wait_ready()
            os.remove(self.config_path)
            os.mkfifo(self.config_path)
            answer = program.command("reload")
            self.assertEqual(answer.returncode, 1)
            self.assertIn("not a regular file", answer.stderr)
            program.sync()
            self.assertEqual(program.terminate(), 0)
        # Moved aside before the save at the end, never written through.
        self.assertEqual(len(self.set_aside()), 1)
        self.assertTrue(os.path.isfile(self.config_path))

    def test_a_command_that_would_pass_a_limit_is_refused_and_the_file_stays_readable(self):
        # Ten layouts of a thousand zones: every zone the file may hold.
        self.write(json.dumps({"layouts": [layout(f"Full {n}", 1000) for n in range(10)]}))
        with Tessadex(desktop) as program:
            program.wait_ready()
            program.sync()
            before = program.config()
            xterm = desktop.xterm("one more zone", 200, 200)
            desktop.activate(xterm)
            answer = program.command("layout", "--from-windows", "One more")
            self.assertEqual(answer.returncode, 1, answer.stdout)
            self.assertIn("the configuration is full", answer.stderr)
            program.sync()
            self.assertEqual(program.config(), before)
            self.assertEqual(program.terminate(), 0)
        with Tessadex(desktop) as program:
            program.wait_ready()
            self.assertEqual(self.set_aside(), [], "the next start reads the file")
            self.assertEqual(program.terminate(), 0)

    def test_a_file_at_the_limits_starts_and_its_menu_fits_the_display(self):
        # A layout of 1000 zones, 999 more, 1000 rules and 1000 displays remembered.
        big = [layout("Big", 1000)]
        small = [{"id": new_id(), "name": f"Layout {n}", "zones": []} for n in range(999)]
        text = ('{"layouts": %s, "displayAssignments": {"%s": "%s"}, "knownDisplays": %s, "rules": [%s]}'
                % (json.dumps(big + small), DISPLAY_KEY, big[0]["id"],
                   json.dumps({f"display-{n}": "D" * 100 for n in range(1000)}),
                   ", ".join(rule(f"app.{n}", n % 12 + 1) for n in range(1000))))
        self.write(text)
        with Tessadex(desktop) as program:
            program.wait_ready()
            self.assertEqual(self.set_aside(), [])
            config = program.config()
            self.assertEqual(len(config["layouts"]), 1000)
            self.assertEqual(len(config["layouts"][0]["zones"]), 1000)
            self.assertEqual(len(config["rules"]), 1000)

            icon = desktop.tray_icon()
            menu = desktop.open_tray_menu(icon)
            _, _, _, height = desktop.inner_frame(menu)
            _, _, _, icon_height = desktop.inner_frame(icon)
            desktop.key("Escape")
            # Twenty zones and a dozen other items, not a thousand zones cut off by the screen.
            self.assertGreater(height, 20 * icon_height // 2)
            self.assertLess(height, desktop.size[1] - 100)
            self.assertEqual(program.terminate(), 0)


if __name__ == "__main__":
    unittest.main()
