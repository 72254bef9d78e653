"""Pictures of the settings window's tabs, for the README: the window opened from
the tray on a private desktop, each tab chosen in turn and its window photographed
into $TESSADEX_SCREENSHOTS/settings-<tab>.png. Run by scripts/screenshots.sh."""

import os
import struct
import unittest

from desktop import Desktop, Tessadex, stop_tessadex

# The tabs in the order of the tab bar, by the names of their pictures.
TABS = ["layouts", "displays", "rules", "general"]

desktop = Desktop(3840, 1080, [("WIDE", 0, 0, 3840, 1080, "screen")], dock=True)
program = None


def setUpModule():
    global program
    desktop.start()
    program = Tessadex(desktop)
    program.wait_ready()


def tearDownModule():
    stop_tessadex(desktop, program)


class Screenshots(unittest.TestCase):
    def test_each_tab_is_photographed(self):
        folder = os.environ["TESSADEX_SCREENSHOTS"]
        window = desktop.choose_settings(desktop.tray_icon())
        _, _, width, height = desktop.inner_frame(window)
        pictures = []
        # From the layouts list, which has the focus, back to the tab bar.
        desktop.key("shift+Tab")
        for index, tab in enumerate(TABS):
            if index:
                desktop.key("Right")
            program.sync()
            path = os.path.join(folder, f"settings-{tab}.png")
            desktop.run("import", "-window", str(window), path)
            with open(path, "rb") as f:
                pictures.append(f.read())
        # A PNG's size is the first thing in its header chunk.
        self.assertEqual({struct.unpack(">II", picture[16:24]) for picture in pictures}, {(width, height)})
        self.assertEqual(len(set(pictures)), len(TABS), "every tab looks different")


if __name__ == "__main__":
    unittest.main()
