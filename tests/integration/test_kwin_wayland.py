"""Tessadex on KDE Plasma's Wayland session: headless KWin with real clients.

A Qt 6 window and a GTK 3 window on Wayland and an xterm on XWayland are moved into
zones, to the next zone and back by command; a Qt window and an xterm by Tessadex's
global shortcuts, pressed as real keys through KWin's fake-input protocol
(kwin_fake_input.cpp); a Qt window dragged by its title bar with the real pointer
snaps into the zone it is dropped on. KWin's own script reports where each window is,
and the Qt and GTK windows report the size they were given. A shortcut KWin itself
holds is reported as taken. The agent
script is loaded once, replaced after a run that was killed, and unloaded at exit;
calls from anyone but KWin are refused. The output is one ultrawide display, 3840 x
1080, so it has the default layout. Expected frames are worked out here from the
layout on disk, the gap and KWin's work area.

Skipped (exit status 77) where kwin_wayland is not installed.
"""

import contextlib
import json
import os
import signal
import subprocess
import sys
import time
import unittest
import uuid

from kwin_desktop import KWIN, QT_WINDOW

if not KWIN:
    print("skipped: kwin_wayland is not installed", file=sys.stderr)
    sys.exit(77)

from desktop import (BINARY, START_TIMEOUT, Desktop, Tessadex, stop_tessadex, ultrawide_layout,  # noqa: E402
                     wait_until, zone_frame)
from kwin_desktop import KEY_CODES, KWinDesktop, own_size  # noqa: E402

STATUS_NOTIFIER_HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "status_notifier_host.py")

WIDTH, HEIGHT = 3840, 1080
# Qt's key code of Ctrl+Alt+Return: Qt::ControlModifier | Qt::AltModifier | Qt::Key_Return.
CTRL_ALT_RETURN = 0x04000000 | 0x08000000 | 0x01000004
CTRL_ALT_1 = 0x04000000 | 0x08000000 | ord("1")
# The key KWin moves a window with from anywhere in it.
WINDOW_ACTION_KEY = "super"

desktop = KWinDesktop(WIDTH, HEIGHT)
program = None


def start_program():
    started = Tessadex(desktop)
    started.wait_ready()
    return started


def end_program(started):
    """Ends the program by SIGTERM, which it must answer by exiting 0."""
    status = started.terminate()
    started.__exit__(None, None, None)
    assert status == 0, f"tessadex exited {status}"


def setUpModule():
    global program
    desktop.start()
    # A tray, as Plasma's panel is one, before the program looks for one.
    desktop.spawn(["/usr/bin/python3", STATUS_NOTIFIER_HOST, "watch", tray_items()])
    wait_until(lambda: "boolean true" in desktop.bus_call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
        "string:org.kde.StatusNotifierWatcher").stdout, "the tray to serve", START_TIMEOUT)
    program = start_program()


def tray_items():
    return os.path.join(desktop.folder, "tray-items.json")


def tray(*words):
    """What the tray host answers: the finished process, output as text."""
    result = subprocess.run(["/usr/bin/python3", STATUS_NOTIFIER_HOST, *words], env=desktop.env,
                            capture_output=True, text=True, timeout=START_TIMEOUT)
    assert result.returncode == 0, result.stderr
    return result.stdout


def tearDownModule():
    stop_tessadex(desktop, program)


class OnKWin(unittest.TestCase):
    def zone(self, number):
        config = program.config()
        unit = ultrawide_layout(config)["zones"][number - 1]["rect"]
        return zone_frame(unit, desktop.work_area(), config["gap"], HEIGHT)

    def run_ok(self, *words):
        result = program.command(*words)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def assert_at(self, caption, expected):
        """KWin shows the window at the frame: the position exactly, the size too, or
        short of it by less than one of the application's size steps (xterm's
        character cell), its own choice."""
        window = desktop.window(caption)
        frame = tuple(window["frame"][key] for key in ("x", "y", "width", "height"))
        step = window["step"]
        self.assertTrue(frame[:2] == tuple(expected[:2]) and expected[2] - step["width"] < frame[2] <= expected[2]
                        and expected[3] - step["height"] < frame[3] <= expected[3],
                        f"{caption!r} is at {frame}, expected {tuple(expected)}")
        return frame

    @staticmethod
    def pipewire_link(source, reader):
        """Whether PipeWire links the node of that media name to the reader of that one."""
        objects = desktop.pipewire_objects()
        names = {o["id"]: o.get("info", {}).get("props", {}).get("media.name") for o in objects
                 if o["type"] == "PipeWire:Interface:Node"}
        return any(o["type"] == "PipeWire:Interface:Link" and o["info"].get("state") == "active"
                   and names.get(o["info"].get("output-node-id")) == source
                   and names.get(o["info"].get("input-node-id")) == reader for o in objects)

    def test_status_names_kwin(self):
        self.assertTrue(self.run_ok("status").startswith("desktop kwin; display "))
        status = program.command("status", "--json")
        self.assertIn('"desktop":"kwin"', status.stdout)

    def test_each_client_moves_into_zones_by_command_and_back(self):
        rows = [
            ("a Qt window on Wayland", desktop.qt_window, "Qt window"),
            ("a GTK 3 window on Wayland", desktop.gtk_window, "GTK window"),
            ("an xterm on XWayland", desktop.xterm, "xterm"),
        ]
        for name, open_window, caption in rows:
            with self.subTest(name):
                size_file = open_window(caption)
                program.sync()
                before = desktop.frame(caption)
                if size_file:
                    own = wait_until(lambda: own_size(size_file), f"{caption!r} to report its size")
                    decoration = (before[2] - own[0], before[3] - own[1])
                steps = [(("move", "1"), "moved the focused window to zone 1", self.zone(1)),
                         (("next-zone",), "moved the focused window to the next zone", self.zone(2)),
                         (("move", "3"), "moved the focused window to zone 3", self.zone(3)),
                         (("restore",), "the focused window is back where it was", before)]
                for words, answer, expected in steps:
                    self.assertEqual(self.run_ok(*words), answer + "\n")
                    program.sync()
                    frame = self.assert_at(caption, expected)
                    if size_file:
                        wanted = (frame[2] - decoration[0], frame[3] - decoration[1])
                        wait_until(lambda: own_size(size_file) == wanted,
                                   lambda: f"{caption!r} to be {wanted}, it says {own_size(size_file)}")

    def test_snap_all_then_a_layout_from_the_windows(self):
        # Three windows, each put by KWin mostly in one zone: the right, left and middle one.
        placed = [("Qt snapped right", 3), ("Qt snapped left", 1), ("Qt snapped middle", 2)]
        for caption, zone in placed:
            desktop.qt_window(caption)
            x, y, width, height = self.zone(zone)
            desktop.place(caption, (x + 40, y + 60, width // 2, height // 2))
        program.sync()
        self.assertEqual(self.run_ok("snap-all"), "snapped the windows of the active display into its zones\n")
        program.sync()
        for caption, zone in placed:
            self.assert_at(caption, self.zone(zone))

        with open(program.config_path, encoding="utf-8") as f:
            before = f.read()
        try:
            self.run_ok("layout", "--from-windows", "From my windows")
            config = wait_until(lambda: (c := program.config())["layouts"][-1]["name"] == "From my windows" and c,
                                "the new layout on disk")
        finally:
            # The display goes back to its layout for the other tests.
            with open(program.config_path, "w", encoding="utf-8") as f:
                f.write(before)
            self.run_ok("reload")
        made = config["layouts"][-1]
        self.assertIn(made["id"], config["displayAssignments"].values())
        # The zones of the layout the windows were snapped to are among the new ones
        # (other tests' windows may add their own), on the 2.5 % grid.
        rects = [zone["rect"] for zone in made["zones"]]
        for zone in ultrawide_layout(config)["zones"]:
            self.assertTrue(any(all(abs(a - b) < 0.03 for a, b in zip((*rect[0], *rect[1]), (*zone["rect"][0],
                                                                                              *zone["rect"][1])))
                                for rect in rects), (zone["rect"], rects))

    def wait_placed(self, caption, expected):
        """Waits, with a deadline, until KWin has the window at the frame's position
        (a shortcut's press reaches Tessadex through KDE's shortcut service, on its
        own way), then until Tessadex has done with it, and checks the frame."""
        wait_until(lambda: desktop.frame(caption)[:2] == tuple(expected[:2]),
                   lambda: f"{caption!r} at {tuple(expected[:2])}, it is at {desktop.frame(caption)}")
        program.sync()
        return self.assert_at(caption, expected)

    def test_shortcuts_move_the_focused_window(self):
        fill = ((0, 0), (1, 1))
        for name, open_window, caption in [("a Qt window on Wayland", desktop.qt_window, "Qt by keys"),
                                           ("an xterm on XWayland", desktop.xterm, "xterm by keys")]:
            with self.subTest(name):
                open_window(caption)
                program.sync()
                before = desktop.frame(caption)
                config = program.config()
                steps = [("ctrl+alt+1", self.zone(1)),
                         ("ctrl+alt+]", self.zone(2)),
                         ("ctrl+alt+3", self.zone(3)),
                         ("ctrl+alt+Return", zone_frame(fill, desktop.work_area(), config["gap"], HEIGHT)),
                         ("ctrl+alt+z", before)]
                for keys, expected in steps:
                    desktop.press_keys(keys)
                    self.wait_placed(caption, expected)

    def test_shortcuts_given_up_do_nothing_and_give_their_keys_back(self):
        caption = "Qt with other keys"
        desktop.qt_window(caption)
        program.sync()
        config = program.config()

        def use(keys):
            with open(program.config_path, "w") as f:
                json.dump({**config, "shortcutKeys": keys}, f)
            result = program.command("reload")
            self.assertEqual(result.returncode, 0, result.stderr)
            program.sync()

        try:
            use("controlCommand")
            self.assertEqual(desktop.kwin_shortcut("Tessadex Ctrl+Alt+1"), [])
            # Both presses take the same way: once the second has moved the window, the
            # first has been and done nothing.
            desktop.press_keys("ctrl+alt+1")
            desktop.press_keys("ctrl+super+3")
            self.wait_placed(caption, self.zone(3))
        finally:
            use(config["shortcutKeys"])
        # Wanted again, the same shortcut takes its key again.
        self.assertEqual(desktop.kwin_shortcut("Tessadex Ctrl+Alt+1"), [CTRL_ALT_1])
        desktop.press_keys("ctrl+alt+1")
        self.wait_placed(caption, self.zone(1))

    def test_ctrl_alt_shift_digit_reaches_tessadex_on_each_layout(self):
        # KWin matches it as the symbol Shift gives: Ctrl+Alt+@ on the US layout,
        # Ctrl+Alt+" on the German one. It starts sharing zone 2, which the headless
        # KWin sends no picture of, as Tessadex says in a window of its own.
        for name, layout in [("US", 0), ("German", 1)]:
            with self.subTest(name):
                try:
                    desktop.switch_keyboard_layout(layout)
                    program.sync()
                    desktop.press_keys("ctrl+alt+shift+2")
                    wait_until(lambda: desktop.window("Tessadex"), "Tessadex to say it cannot share the zone")
                    desktop.press_keys("Return")
                    wait_until(lambda: not desktop.window("Tessadex"), "the message to close")
                finally:
                    desktop.switch_keyboard_layout(0)
                    program.sync()

    def test_a_shared_zone_opens_its_mirror_then_tells_that_plasma_sent_no_picture(self):
        # KWin draws a recording only while it composites with OpenGL, which the
        # headless KWin cannot do. KWin 5.27 still records the zone into a stream that
        # stays empty; KWin 6 refuses the recording at once. Either way the share says
        # so instead of showing a black mirror for good.
        focused = "Qt keeps the focus"
        desktop.qt_window(focused)
        program.sync()
        self.run_ok("share", "2")
        program.sync()
        if desktop.kwin_major_version() < 6:
            mirror = wait_until(lambda: desktop.window("Tessadex Share — Zone 2"), "KWin to show the mirror")
            frame = tuple(mirror["frame"][key] for key in ("x", "y", "width", "height"))
            # Half the display wide at most, the whole zone's shape (16:9 here), left of
            # the middle zone (the side with no less room), 20 pixels above the work
            # area's bottom: where the share put it.
            area = desktop.work_area()
            self.assertEqual(frame, (area[0] + 20, area[1] + area[3] - 540 - 20, 960, 540))
            self.assertFalse(mirror["keepAbove"] or mirror["noBorder"], mirror)
            active = [w["caption"] for w in desktop.query()["windows"] if w["active"]]
            self.assertEqual(active, [focused], "a window of ours took the focus")
            # KWin records the zone (the whole zone, without the gap) into a PipeWire
            # node that Tessadex reads.
            zone = zone_frame(ultrawide_layout(program.config())["zones"][1]["rect"], area, 0, HEIGHT)
            recording = f"kwin-screencast-{zone[0]},{zone[1]} {zone[2]}x{zone[3]}"
            wait_until(lambda: self.pipewire_link(recording, "Tessadex zone share"),
                       "KWin's recording of the zone linked to Tessadex's reader")
        wait_until(lambda: desktop.window("Tessadex"), "Tessadex to say Plasma sent no picture")
        self.assertIsNone(desktop.window("Tessadex Share — Zone 2"), "the mirror stays after the share failed")
        desktop.press_keys("Return")
        wait_until(lambda: not desktop.window("Tessadex"), "the message to close")
        self.assertEqual(json.loads(program.command("status", "--json").stdout)["share"], {"sharing": False})

    def test_a_window_dragged_by_its_title_bar_snaps_into_the_zone_it_is_dropped_on(self):
        caption = "Qt dragged"
        desktop.qt_window(caption)
        program.sync()
        x, y, width, _ = desktop.frame(caption)
        target = self.zone(2)
        drop = (target[0] + target[2] // 2, target[1] + target[3] // 2)
        desktop.drag((x + width // 2, y + 12), drop, 20)
        self.wait_placed(caption, target)

    def test_during_a_drag_the_overlay_covers_the_display_above_every_window_without_the_focus(self):
        caption = "Qt overlaid"
        desktop.qt_window(caption)
        program.sync()
        x, y, width, _ = desktop.frame(caption)
        grip = (x + width // 2, y + 12)
        target = self.zone(1)
        over = (target[0] + target[2] // 2, target[1] + target[3] // 2)
        with desktop.holding(("move", *grip, "button", "down", "move", grip[0] + 40, grip[1] + 10, "move", *over),
                             then=("button", "up")):
            def overlay():
                windows = desktop.query()["windows"]
                ours = [w for w in windows if w["pid"] == program.process.pid and w["caption"].startswith("Tessadex")]
                return len(ours) == 1 and (ours[0], windows)
            shown, windows = wait_until(overlay, "KWin to show the overlay, and only it, of ours")
            frame = tuple(shown["frame"][key] for key in ("x", "y", "width", "height"))
            self.assertEqual(frame, (0, 0, WIDTH, HEIGHT))
            self.assertTrue(shown["keepAbove"] and shown["noBorder"], shown)
            self.assertFalse(shown["active"])
            self.assertTrue(next(w for w in windows if w["caption"] == caption)["active"])
            self.assertEqual(shown["stack"], max(w["stack"] for w in windows), "not the topmost window")
        self.wait_placed(caption, target)

    def test_after_kwin_gave_up_on_the_agents_waiting_call_commands_still_move_windows(self):
        # Tessadex stopped (Ctrl+Z in its terminal, a debugger) longer than KWin waits
        # for an answer (25 s): KWin fails the agent's held poll and drops its callback,
        # so only the agent's watchdog asks again.
        caption = "Qt after a lost call"
        desktop.qt_window(caption)
        program.sync()
        with desktop.calls_watched("org.tessadex.KWinAgent", "poll") as call_after:
            # The sync's answer comes with the poll that is to be lost already sent.
            program.sync()
            stopped = time.time()
            os.kill(program.process.pid, signal.SIGSTOP)
            try:
                call_after(stopped + 1, 45)
            finally:
                os.kill(program.process.pid, signal.SIGCONT)
        self.assertEqual(self.run_ok("move", "2"), "moved the focused window to zone 2\n")
        program.sync()
        self.assert_at(caption, self.zone(2))

    def test_a_window_moved_without_the_focus_from_above_another_snaps_and_the_other_stays(self):
        # KWin moves the window the pointer is on, with its window-action key (Meta)
        # held, without focusing it.
        lower, upper, focused = "Qt newer below", "Qt older above", "Qt focused aside"
        desktop.qt_window(upper)
        desktop.qt_window(lower)
        program.sync()
        # KWin opens each new window near the centre, the newer a little lower right.
        ux, uy, uw, uh = desktop.frame(upper)
        lx, ly, lw, lh = desktop.frame(lower)
        self.assertTrue(lx < ux + uw and ly < uy + uh and ux < lx and uy < ly, "the windows do not overlap")
        # A click on the part of the older one left bare raises it over the newer one.
        desktop.fake_input("move", ux + 10, uy + uh // 2, "button", "down", "button", "up")
        wait_until(lambda: desktop.window(upper)["active"], "KWin to focus the older window")
        desktop.qt_window(focused)
        self.assertEqual(self.run_ok("move", "3"), "moved the focused window to zone 3\n")
        program.sync()
        lower_frame = desktop.frame(lower)
        grip = (lx + 10, uy + uh - 10)  # on both, the older above
        target = self.zone(1)
        drop = (target[0] + target[2] // 2, target[1] + target[3] // 2)
        key = KEY_CODES[WINDOW_ACTION_KEY]
        desktop.fake_input("key", key, "down", "move", *grip, "button", "down",
                           *(word for step in range(1, 11) for word in (
                               "move", grip[0] + (drop[0] - grip[0]) * step // 10,
                               grip[1] + (drop[1] - grip[1]) * step // 10)),
                           "button", "up", "key", key, "up")
        self.wait_placed(upper, target)
        self.assertEqual(desktop.frame(lower), lower_frame)
        self.assertTrue(desktop.window(focused)["active"])

    def test_a_shortcut_kwin_holds_is_reported_taken(self):
        global program
        # KWin's own Maximize takes Ctrl+Alt+Return once Tessadex has let go of it.
        maximize = "Window Maximize"
        kept = desktop.kwin_shortcut(maximize)
        end_program(program)
        try:
            self.assertEqual(desktop.kwin_shortcut(maximize, [CTRL_ALT_RETURN]), [CTRL_ALT_RETURN])
            program = start_program()
            program.sync()
            self.assertIn('shortcuts in use elsewhere: ["Ctrl+Alt+Return"]\n', program.log())
            self.assertEqual(desktop.kwin_shortcut(maximize), [CTRL_ALT_RETURN])
        finally:
            end_program(program)
            desktop.kwin_shortcut(maximize, kept)
            program = start_program()

    def test_a_call_from_another_connection_is_refused(self):
        # A hello with no displays and no windows would empty the model, were it taken.
        for method, args in (("report", ['string:{"event":"hello","windows":[],"active":"","screens":[]}']),
                             ("poll", [])):
            with self.subTest(method):
                answer = desktop.bus_call("org.tessadex.Tessadex", "/KWinAgent", f"org.tessadex.KWinAgent.{method}",
                                          *args)
                self.assertNotEqual(answer.returncode, 0, answer.stdout)
                self.assertIn("AccessDenied", answer.stderr)
        program.sync()
        self.assertIn("display Virtual-0 (name:Virtual-0) 3840x1080+0+0: layout ", self.run_ok("status"))

    def test_a_wayland_session_without_kwin_is_refused_with_the_desktops_it_works_on(self):
        # Another session bus, on which KWin is not; the Wayland display is still KWin's.
        bus = Desktop._start_session_bus(desktop)
        result = subprocess.run([BINARY], env={**desktop.env, "DBUS_SESSION_BUS_ADDRESS": bus}, capture_output=True,
                                text=True, timeout=START_TIMEOUT)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("tessadex: this Wayland desktop is not supported; Tessadex works on KDE Plasma (KWin) on "
                      "Wayland and on X11 desktops with an EWMH window manager\n", result.stderr)

    def test_one_agent_runs_whatever_the_starts_and_none_after_exit(self):
        global program
        with_agent = desktop.script_objects()
        self.assertTrue(desktop.agent_loaded())
        # A second start hands over to the program running.
        second = program.command()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("already running", second.stdout)
        self.assertEqual(desktop.script_objects(), with_agent)
        # A run killed leaves its agent in KWin; the next start replaces it.
        program.process.kill()
        program.__exit__(None, None, None)
        self.assertTrue(desktop.agent_loaded())
        program = start_program()
        self.assertEqual(len(desktop.script_objects()), len(with_agent))
        self.assertTrue(desktop.agent_loaded())
        # An exit unloads it.
        end_program(program)
        self.assertFalse(desktop.agent_loaded())
        self.assertEqual(len(desktop.script_objects()), len(with_agent) - 1)
        program = start_program()

    @contextlib.contextmanager
    def qt_windows_ruled_to_zone_2(self):
        """A rule puts the tests' Qt windows in zone 2 while the block runs; the block
        gets the configuration with it."""
        program.sync()
        with open(program.config_path) as f:
            before = json.load(f)
        ruled = {**before, "rules": [{"id": str(uuid.uuid4()).upper(), "bundleID": os.path.basename(QT_WINDOW),
                                      "appName": "Qt window", "zoneNumber": 2, "enabled": True}]}
        try:
            with open(program.config_path, "w") as f:
                json.dump(ruled, f)
            self.run_ok("reload")
            yield ruled
        finally:
            with open(program.config_path, "w") as f:
                json.dump(before, f)
            self.run_ok("reload")

    def test_a_rule_places_a_new_wayland_window_in_its_zone_and_arrange_puts_it_back(self):
        with self.qt_windows_ruled_to_zone_2():
            desktop.qt_window("Ruled")
            self.assertEqual(desktop.window("Ruled")["resourceClass"], os.path.basename(QT_WINDOW))
            program.sync()
            self.assert_at("Ruled", self.zone(2))
            self.run_ok("move", "3")
            program.sync()
            self.assert_at("Ruled", self.zone(3))
            self.assertEqual(self.run_ok("arrange"), "arranged the windows of the applications that have rules\n")
            program.sync()
            self.assert_at("Ruled", self.zone(2))

    def test_a_display_resized_gives_its_new_frame_and_work_area_and_a_ruled_window_its_new_zone(self):
        # A scale of 2 halves the display in KWin's space, as the display settings do.
        caption = "Ruled on a resized display"
        with self.qt_windows_ruled_to_zone_2() as ruled:
            desktop.qt_window(caption)
            program.sync()
            self.assert_at(caption, self.zone(2))
            try:
                desktop.change_output("Virtual-0", "scale", 2)
                area = desktop.work_area()
                self.assertEqual(area[2:], (WIDTH // 2, HEIGHT // 2))
                # The arrange after a display change is delayed work.
                program.sync()
                self.assertIn(f"display Virtual-0 (name:Virtual-0) {WIDTH // 2}x{HEIGHT // 2}+0+0: layout ",
                              self.run_ok("status"))
                unit = ultrawide_layout(ruled)["zones"][1]["rect"]
                self.assert_at(caption, zone_frame(unit, area, ruled["gap"], HEIGHT // 2))
            finally:
                desktop.change_output("Virtual-0", "scale", 1)
                program.sync()
        self.assertIn(f"display Virtual-0 (name:Virtual-0) {WIDTH}x{HEIGHT}+0+0: layout ", self.run_ok("status"))

    def test_the_tray_menu_lists_the_zones_and_its_settings_entry_opens_the_settings_window(self):
        global program
        def registered():
            try:
                with open(tray_items()) as f:
                    item = json.load(f)["service"]
            except FileNotFoundError:
                return None
            # The latest registration may be an earlier run's.
            return item if "boolean true" in desktop.bus_call(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                f"string:{item}").stdout else None
        item = wait_until(registered, "the program's item in the tray")
        entries = json.loads(tray("menu", item))
        # A shortcut follows its entry's label after a tab.
        labels = [label.split("\t")[0] for _, label, _ in entries]
        for expected in ("Zone 1", "Zone 3", "Fill Display", "Settings…", "Quit Tessadex"):
            self.assertIn(expected, labels)
        settings = next(number for number, label, _ in entries if label.startswith("Settings…"))
        tray("click", item, str(settings))
        wait_until(lambda: next((w for w in desktop.query()["windows"] if w["caption"] == "Tessadex"
                                 and w["pid"] == program.process.pid and w["active"]), None),
                   "KWin to show the settings window chosen from the tray")
        self.assertEqual(program.terminate(), 0)
        program = start_program()

    def test_the_settings_window_opens_by_command_focused_in_the_work_area(self):
        global program
        self.assertEqual(self.run_ok("settings"), "the settings window is open\n")
        window = wait_until(lambda: next((w for w in desktop.query()["windows"] if w["caption"] == "Tessadex"
                                          and w["pid"] == program.process.pid and w["active"]), None),
                            "KWin to show the settings window with the focus")
        x, y, width, height = (window["frame"][key] for key in ("x", "y", "width", "height"))
        area = desktop.work_area()
        self.assertTrue(area[0] <= x and area[1] <= y and x + width <= area[0] + area[2]
                        and y + height <= area[1] + area[3], f"{window['frame']} is not within {area}")
        # The next test finds no window of ours in the way.
        self.assertEqual(program.terminate(), 0)
        program = start_program()


class OnTwoKWinDisplays(unittest.TestCase):
    """Two ultrawide outputs side by side, on a KWin of their own."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = KWinDesktop(WIDTH, HEIGHT, outputs=2)
        cls.desktop.start()
        cls.program = None
        try:
            cls.program = Tessadex(cls.desktop)
            cls.program.wait_ready()
        except BaseException:
            stop_tessadex(cls.desktop, cls.program)
            raise

    @classmethod
    def tearDownClass(cls):
        stop_tessadex(cls.desktop, cls.program)

    def status(self):
        result = self.program.command("status")
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_a_ruled_window_leaves_with_its_display_and_comes_back_to_its_zone_with_it(self):
        kwin, program = self.desktop, self.program
        # The displays remembered at start are on disk once the delayed save has run.
        program.sync()
        config = program.config()
        rule = {"id": str(uuid.uuid4()).upper(), "bundleID": os.path.basename(QT_WINDOW), "appName": "Qt window",
                "zoneNumber": 2, "displayKey": "name:Virtual-1", "enabled": True}
        with open(program.config_path, "w") as f:
            json.dump({**config, "rules": [rule]}, f)
        self.assertEqual(program.command("reload").returncode, 0)
        unit = ultrawide_layout(config)["zones"][1]["rect"]
        on_the_right = f"display Virtual-1 (name:Virtual-1) {WIDTH}x{HEIGHT}+{WIDTH}+0: layout "

        def zone_2_on_the_right():
            area = kwin.query()["workAreas"][1]
            return zone_frame(unit, tuple(area[key] for key in ("x", "y", "width", "height")), config["gap"], HEIGHT)

        caption = "Ruled on the right display"
        kwin.qt_window(caption)
        program.sync()
        self.assertEqual(kwin.frame(caption), zone_2_on_the_right())
        self.assertIn(on_the_right, self.status())

        # KWin takes the window to the display left; a rule for a display that is not
        # there places nothing.
        kwin.change_output("Virtual-1", "disable")
        program.sync()
        self.assertNotIn("display Virtual-1", self.status())
        x, _, width, _ = kwin.frame(caption)
        self.assertLessEqual(x + width, WIDTH, "not on the display left")
        self.assertEqual(program.config()["knownDisplays"].get("name:Virtual-1"), "Virtual-1", "not remembered")

        # Back, the display gets its window back in the arrange after a display change.
        kwin.change_output("Virtual-1", "enable")
        program.sync()
        self.assertIn(on_the_right, self.status())
        self.assertEqual(kwin.frame(caption), zone_2_on_the_right())

if __name__ == "__main__":
    unittest.main()
