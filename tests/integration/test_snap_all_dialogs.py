"""Snapping every window leaves dialogs where their application put them, and says so
when a dialog is all the active display holds; a dialog still moves by shortcut.

One ultrawide monitor (3840 x 1080, so it has the default layout) under openbox, on a
desktop of its own: the dialog is its only window.
"""

import unittest

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, zone_frame

WIDTH, HEIGHT = 3840, 1080
desktop = Desktop(WIDTH, HEIGHT, [("WIDE", 0, 0, WIDTH, HEIGHT, "screen")])
program = None


def setUpModule():
    global program
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


class SnapAllAndDialogs(unittest.TestCase):
    def test_a_dialog_alone_stays_and_the_answer_says_why(self):
        dialog = desktop.gtk_window("a dialog", header_bar=False, dialog=True)
        desktop.activate(dialog)
        before = desktop.outer_frame(dialog)

        result = program.command("snap-all")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, "", "tessadex: no window to act on: dialogs are left where they are\n"))
        program.sync()
        self.assertEqual(desktop.outer_frame(dialog), before)

        # The user can still place it on purpose.
        config = program.config()
        desktop.key("ctrl+alt+2")
        expect_frame(desktop, dialog, zone_frame(ultrawide_layout(config)["zones"][1]["rect"],
                                                 (0, 0, WIDTH, HEIGHT), config["gap"], HEIGHT))


if __name__ == "__main__":
    unittest.main()
