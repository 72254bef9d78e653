"""Under icewm, which holds Ctrl+Alt and Ctrl+Alt+Shift with every digit for its
workspaces: a desktop notification names the window manager and what to do, the
General tab switches every shortcut to Ctrl+Super from the keyboard, and
Ctrl+Super+2 then moves the active window into zone 2."""

import json
import os
import select
import subprocess
import unittest

from desktop import (HERE, START_TIMEOUT, Desktop, Tessadex, end_process, expect_frame, ultrawide_layout,
                     wait_until, zone_frame)

MONITOR = (0, 0, 3840, 1080)
desktop = Desktop(3840, 1080, [("WIDE", *MONITOR, "screen")], window_manager="icewm", window_manager_keys=True)
program = None
notices = None


def setUpModule():
    global program, notices
    desktop.start()
    desktop.env["DBUS_SESSION_BUS_ADDRESS"] = desktop._start_session_bus()
    notices = os.path.join(desktop.folder, "notices.jsonl")
    open(notices, "w").close()
    server = desktop.spawn(["/usr/bin/python3", os.path.join(HERE, "notification_server.py"), notices],
                           stdout=subprocess.PIPE)
    ready, _, _ = select.select([server.stdout], [], [], START_TIMEOUT)
    if not (ready and server.stdout.readline().strip() == b"ready"):
        end_process(server)
        raise AssertionError("the notification service did not start")
    server.stdout.close()
    program = Tessadex(desktop)
    program.wait_ready()


def tearDownModule():
    try:
        if program:
            assert program.terminate() == 0
            program.__exit__()
    finally:
        desktop.stop()


def shown_notices():
    with open(notices, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


class ShortcutKeys(unittest.TestCase):
    def test_taken_shortcuts_are_told_and_the_other_keys_work_once_chosen(self):
        program.sync()
        notice = wait_until(lambda: next((n for n in shown_notices()
                                          if n["summary"].startswith("Ctrl+Alt shortcuts are taken by")), None),
                            lambda: f"the notice of taken shortcuts among {shown_notices()}")
        self.assertIn("IceWM", notice["summary"])
        self.assertIn("Choose Ctrl+Super under Shortcut keys on the General tab", notice["body"])

        self.assertEqual(program.command("settings").returncode, 0)
        window = wait_until(desktop.settings_window, "the settings window")
        desktop.activate(window)
        # The focus starts in the Layouts list: back to the tab bar, three tabs on is
        # General; then the drag switch, the key to hold, the gap and the shortcut keys.
        desktop.key("shift+Tab")
        for _ in range(3):
            desktop.key("Right")
        for _ in range(4):
            desktop.key("Tab")
        desktop.key("Down")
        program.sync()
        wait_until(lambda: (program.config() or {}).get("shortcutKeys") == "controlCommand",
                   lambda: f"Ctrl+Super on disk, not {(program.config() or {}).get('shortcutKeys')}")

        config = program.config()
        xterm = desktop.xterm("moved with Ctrl+Super", 300, 200)
        desktop.activate(xterm)
        # Super first: icewm takes a Super press made while Ctrl is already held.
        desktop.key("super+ctrl+2")
        zone = ultrawide_layout(config)["zones"][1]["rect"]
        visible = desktop.work_area()
        expect_frame(desktop, xterm, zone_frame(zone, visible, config["gap"], MONITOR[3]))


if __name__ == "__main__":
    unittest.main()
