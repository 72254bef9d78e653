"""Start-up, configuration on disk and termination of the real program."""

import glob
import json
import os
import subprocess
import unittest

from desktop import BINARY, Desktop, Tessadex, wait_until

desktop = Desktop(5760, 1080, [("LEFT", 0, 0, 3840, 1080, "screen"), ("RIGHT", 3840, 0, 1920, 1080, "none")])


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


class Lifecycle(unittest.TestCase):
    def setUp(self):
        # Each test starts the way a new user does: no configuration at all.
        self.folder = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Tessadex")
        if os.path.isdir(self.folder):
            for path in glob.glob(os.path.join(self.folder, "*")):
                os.remove(path)

    def test_help_and_version_answer_without_a_display(self):
        for argument, expected in (("--help", "Usage: tessadex"), ("--version", "Tessadex ")):
            with self.subTest(argument):
                result = subprocess.run([BINARY, argument], capture_output=True, text=True, env={"PATH": "/usr/bin"},
                                        timeout=30)
                self.assertEqual(result.returncode, 0)
                self.assertIn(expected, result.stdout)

    def test_without_an_x_server_it_says_so_and_fails(self):
        result = subprocess.run([BINARY], capture_output=True, text=True, env={"PATH": "/usr/bin", "DISPLAY": ":999"},
                                timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot connect to the X server at :999", result.stderr)

    def test_first_start_writes_the_default_configuration(self):
        with Tessadex(desktop) as program:
            config = wait_until(program.config, "the configuration file")
            self.assertEqual(config["version"], 3)
            self.assertEqual(len(config["layouts"]), 6)
            self.assertEqual(config["defaultUltrawideLayoutID"], config["layouts"][0]["id"])
            self.assertEqual(config["gap"], 8)
            # The connected monitors are remembered right after, and saved with the
            # delayed save; monitors without an EDID are told apart by their names.
            expected = {"name:LEFT": "LEFT", "name:RIGHT": "RIGHT"}
            wait_until(lambda: (program.config() or {}).get("knownDisplays") == expected, "the displays on disk")
            program.wait_ready()
            self.assertIn("display LEFT key name:LEFT frame (0, 0, 3840, 1080) layout: Wide Centre", program.log())
            self.assertIn("display RIGHT key name:RIGHT frame (3840, 0, 1920, 1080) layout: off", program.log())
            self.assertEqual(program.terminate(), 0)

    def test_an_unreadable_file_is_set_aside_and_replaced(self):
        os.makedirs(self.folder, exist_ok=True)
        with open(os.path.join(self.folder, "config.json"), "w") as f:
            f.write('{"version": 3, "layouts": [')
        with Tessadex(desktop) as program:
            program.wait_ready()
            aside = glob.glob(os.path.join(self.folder, "config.unreadable-*.json"))
            self.assertEqual(len(aside), 1)
            with open(aside[0]) as f:
                self.assertEqual(f.read(), '{"version": 3, "layouts": [')
            self.assertEqual(len(program.config()["layouts"]), 6)
            self.assertEqual(program.terminate(), 0)

    def test_an_edit_made_just_before_sigterm_is_on_disk(self):
        with Tessadex(desktop) as program:
            program.wait_ready()
            self.addCleanup(desktop.delete_monitor, "EXTRA")
            # A new monitor is remembered at once; the file follows half a second later.
            desktop.set_monitor("EXTRA", 3840, 540, 1920, 540)
            # xrandr returns once the server has the monitor; the sync then sees its
            # notification handled, without waiting for the save it starts.
            program.sync(delayed_work=False)
            self.assertNotIn("name:EXTRA", program.config()["knownDisplays"],
                             "the delayed save ran already: the machine is too slow for this test")
            self.assertEqual(program.terminate(), 0)
            self.assertEqual(program.config()["knownDisplays"].get("name:EXTRA"), "EXTRA")

    def test_sigint_saves_and_exits_cleanly_too(self):
        with Tessadex(desktop) as program:
            program.wait_ready()
            program.process.send_signal(2)
            self.assertEqual(program.process.wait(10), 0)
            self.assertIsNotNone(program.config())


if __name__ == "__main__":
    unittest.main()
