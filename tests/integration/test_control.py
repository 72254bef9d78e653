"""Commands from the command line (`tessadex move 2`, `tessadex status --json`, …)
against the running program, on two monitors with real xterms.

The screen is 5760 x 1080: LEFT (3840 wide, ultrawide, so it has the default
layout) and RIGHT (1920 wide, no layout until a test gives it one). Expected frames
are worked out here from the layout on disk, the gap and the monitors, independently
of the program; the program's own status report is checked against them too.
"""

import json
import os
import socket
import tempfile
import unittest

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, wait_until, zone_frame

HEIGHT = 1080
LEFT = (0, 0, 3840, HEIGHT)
RIGHT = (3840, 0, 1920, HEIGHT)
HALVES = [((0, 0), (0.5, 1)), ((0.5, 0), (0.5, 1))]

desktop = Desktop(5760, HEIGHT, [("LEFT", *LEFT, "screen"), ("RIGHT", *RIGHT, "none")])
program = None


def setUpModule():
    global program
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


def status():
    result = program.command("status", "--json")
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def close(window):
    desktop.run("xdotool", "windowkill", str(window))
    wait_until(lambda: window not in desktop.client_windows(), f"window {window:#x} to close")


def display_named(name):
    return next(d for d in status()["displays"] if d["name"] == name)


class OnTheDefaultLayout(unittest.TestCase):
    """LEFT's zones as the first start gives them: unit rectangles, and the gap."""

    @classmethod
    def setUpClass(cls):
        config = program.config()
        cls.zones = [zone["rect"] for zone in ultrawide_layout(config)["zones"]]
        cls.gap = config["gap"]


class Commands(OnTheDefaultLayout):

    def zone(self, index, unit=None, visible=LEFT):
        return zone_frame(unit or self.zones[index], visible, self.gap, HEIGHT)

    def run_ok(self, *words):
        result = program.command(*words)
        self.assertEqual(result.returncode, 0, f"{words}: {result.stderr}")
        self.assertEqual(result.stderr, "")
        self.assertEqual(result.stdout.count("\n"), 1, result.stdout)
        return result.stdout.strip()

    def run_failing(self, *words, status=1):
        result = program.command(*words)
        self.assertEqual(result.returncode, status, f"{words}: {result.stdout}")
        self.assertEqual(result.stdout, "")
        return result.stderr

    def focused_xterm(self, title, x=100, y=100):
        window = desktop.xterm(title, x, y)
        self.addCleanup(close, window)
        desktop.activate(window)
        return window

    def test_move_fill_and_restore_the_focused_window(self):
        window = self.focused_xterm("moved by commands")
        before = desktop.outer_frame(window)
        self.assertEqual(self.run_ok("move", "2"), "moved the focused window to zone 2")
        expect_frame(desktop, window, self.zone(1))
        self.run_ok("fill")
        expect_frame(desktop, window, self.zone(0, ((0, 0), (1, 1))))
        # Restore goes back to the frame before the first move, not the one before the last.
        self.run_ok("restore")
        expect_frame(desktop, window, before)
        self.assertIn("nothing to restore", self.run_failing("restore"))

    def test_the_status_report_matches_the_screen_and_the_windows_it_moves(self):
        report = status()
        left = next(d for d in report["displays"] if d["name"] == "LEFT")
        self.assertEqual(left["frame"], list(LEFT))
        self.assertEqual(left["layout"]["id"], program.config()["defaultUltrawideLayoutID"])
        self.assertEqual([tuple(z) for z in left["zones"]], [self.zone(i) for i in range(len(self.zones))])
        self.assertEqual(report["drag"]["enabled"], True)
        self.assertEqual(report["share"], {"sharing": False})
        text = self.run_ok("status")
        self.assertIn(f"display LEFT ({left['key']}) 3840x1080+0+0: layout {left['layout']['name']}", text)

    def test_wrong_commands_say_why_and_exit_non_zero(self):
        self.focused_xterm("wrong commands")
        rows = [
            (("move", "9"), 1, "zone 9 is out of range"),
            (("layout", "No Such Layout"), 1, "no layout is named No Such Layout"),
            (("layout", "--display", "nowhere", "off"), 1, "no display has the key nowhere"),
            (("move", "two"), 2, "move: two is not a zone number"),
            (("drag",), 2, "drag takes on or off"),
            (("settings", "../../etc/passwd"), 2, "settings has no tab"),
        ]
        for words, code, message in rows:
            with self.subTest(words):
                self.assertIn(message, self.run_failing(*words, status=code))

    def test_without_a_running_program_a_command_says_so(self):
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            result = program.command("status", env={"XDG_RUNTIME_DIR": runtime})
        self.assertEqual(result.returncode, 1)
        self.assertIn("Tessadex does not answer on display", result.stderr)

    def test_layout_of_a_display_next_and_previous_zone_across_displays(self):
        right_key = display_named("RIGHT")["key"]
        self.run_ok("layout", "--display", right_key, "Halves")
        wait_until(lambda: right_key in (program.config() or {}).get("displayAssignments", {}),
                   "the assignment on disk")
        halves = next(l for l in program.config()["layouts"] if l["name"] == "Halves")
        self.assertEqual(program.config()["displayAssignments"][right_key], halves["id"])
        try:
            window = self.focused_xterm("next and previous")
            last = len(self.zones)
            self.run_ok("move", str(last))
            expect_frame(desktop, window, self.zone(last - 1))
            self.run_ok("next-zone")
            expect_frame(desktop, window, self.zone(0, HALVES[0], RIGHT))
            self.run_ok("next-zone")
            expect_frame(desktop, window, self.zone(0, HALVES[1], RIGHT))
            self.run_ok("next-zone")  # round to the first display
            expect_frame(desktop, window, self.zone(0))
            self.run_ok("previous-zone")
            expect_frame(desktop, window, self.zone(0, HALVES[1], RIGHT))
        finally:
            self.run_ok("layout", "--display", right_key, "default")
        wait_until(lambda: right_key not in program.config()["displayAssignments"], "the assignment to go")

    def test_drag_switch_is_written_to_the_file(self):
        for word, value in (("off", False), ("on", True)):
            self.assertEqual(self.run_ok("drag", word), f"drag snapping is {word}")
            wait_until(lambda: program.config()["dragEnabled"] == value, f"dragEnabled {value} on disk")

    def test_settings_opens_the_settings_window(self):
        self.assertEqual(self.run_ok("settings", "rules"), "the settings window is open")
        window = wait_until(desktop.settings_window, "the settings window")
        desktop.run("xdotool", "windowclose", str(window))
        wait_until(lambda: desktop.settings_window() is None, "the settings window to close")

    def test_share_and_stop_share(self):
        self.focused_xterm("shared zone")
        self.assertEqual(self.run_ok("share", "1"), "sharing zone 1")
        wait_until(lambda: status()["share"].get("sharing"), "the share to start")
        self.assertEqual(status()["share"]["zone"], 1)
        self.assertEqual(self.run_ok("share", "1"), "already sharing zone 1")
        self.assertEqual(self.run_ok("stop-share"), "stopped sharing")
        self.assertEqual(status()["share"], {"sharing": False})
        self.assertEqual(self.run_ok("stop-share"), "nothing was shared")

    def test_hostile_command_lines_get_an_error_and_the_program_goes_on(self):
        requests = [b'["move", 2]\n', b'["move", "2"\n', b'[' * 2000 + b'\n', b'["layout", "\xff\xfe"]\n',
                    b'["settings", "' + b'a' * 4000 + b'"]\n', b'["status", "--json", "--json"]\n', b'[]\n']
        for request in requests:
            with self.subTest(request[:40]):
                with socket.socket(socket.AF_UNIX) as connection:
                    connection.settimeout(10)
                    connection.connect(program.socket_path)
                    connection.sendall(request)
                    answer = b""
                    while chunk := connection.recv(4096):
                        answer += chunk
                self.assertTrue(answer.startswith(b"error: "), answer)
                self.assertEqual(answer.count(b"\n"), 1)
        program.sync()


class LayoutsFromTheDesktop(OnTheDefaultLayout):
    """Snap-all and a layout from windows, with three xterms on LEFT."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.windows = [desktop.xterm(f"xterm {i}", x, 200) for i, x in enumerate((2900, 100, 1500))]

    def test_snap_all_then_a_layout_from_the_windows(self):
        desktop.activate(self.windows[0])
        # Each xterm lies mostly in one zone: the right one, the left one, the middle one.
        result = program.command("snap-all")
        self.assertEqual(result.returncode, 0, result.stderr)
        for window, zone in zip(self.windows, (2, 0, 1)):
            expect_frame(desktop, window, zone_frame(self.zones[zone], LEFT, self.gap, HEIGHT))

        result = program.command("layout", "--from-windows", "From my windows")
        self.assertEqual(result.returncode, 0, result.stderr)
        made = wait_until(lambda: next((l for l in program.config()["layouts"] if l["name"] == "From my windows"),
                                       None), "the new layout on disk")
        config = program.config()
        self.assertEqual(config["layouts"][-1]["id"], made["id"])
        left_key = display_named("LEFT")["key"]
        self.assertEqual(config["displayAssignments"][left_key], made["id"])
        rects = [zone["rect"] for zone in made["zones"]]
        self.assertEqual(len(rects), 3)
        # Left to right, each on the 2.5 % grid, near the zone its window is in.
        self.assertEqual([r[0][0] for r in rects], sorted(r[0][0] for r in rects))
        for rect, zone in zip(rects, self.zones):
            for value in (*rect[0], *rect[1]):
                self.assertAlmostEqual(value * 40, round(value * 40), places=6, msg=rect)
            for made_value, zone_value in zip((*rect[0], *rect[1]), (*zone[0], *zone[1])):
                self.assertLess(abs(made_value - zone_value), 0.03, (rect, zone))


class Reload(unittest.TestCase):
    def test_a_broken_file_is_reported_and_kept_and_a_good_edit_is_taken(self):
        with open(program.config_path) as f:
            good = json.load(f)
        before = status()
        broken = json.dumps({**good, "gap": "wide"})
        with open(program.config_path, "w") as f:
            f.write(broken)
        result = program.command("reload")
        self.assertEqual(result.returncode, 1)
        self.assertIn("gap: expected a number", result.stderr)
        self.assertIn(program.config_path, result.stderr)
        # The running configuration stays, and the file is not written over.
        self.assertEqual(status(), before)
        program.sync()
        with open(program.config_path) as f:
            self.assertEqual(f.read(), broken)

        with open(program.config_path, "w") as f:
            json.dump({**good, "gap": 20}, f)
        result = program.command("reload")
        self.assertEqual(result.returncode, 0, result.stderr)
        left_layout = next(l for l in good["layouts"] if l["id"] == display_named("LEFT")["layout"]["id"])
        self.assertEqual(display_named("LEFT")["zones"][0],
                         list(zone_frame(left_layout["zones"][0]["rect"], LEFT, 20, HEIGHT)))
        with open(program.config_path, "w") as f:
            json.dump(good, f)
        self.assertEqual(program.command("reload").returncode, 0)


if __name__ == "__main__":
    unittest.main()
