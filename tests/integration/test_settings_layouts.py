"""The Layouts tab of the real program's settings window, used as a user would: the
window opened from the tray, a layout made from a template with the keyboard, a zone
resized on the canvas with the real pointer, the old layout deleted after the
question. The file on disk follows each step, and Ctrl+Alt+1 then puts a window
into the zone as it was dragged.

The screen is one ultrawide monitor (3840 x 1080) with a dock: it uses the default
layout for ultrawide displays, which deleting the layout it named moves to the
first layout left, the new one."""

import unittest
import uuid

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, wait_until, zone_frame

HEIGHT = 1080
WIDE = (0, 0, 3840, HEIGHT)
# The canvas's panel, white level 0.12; a zone's body over it, white at 0.12 more.
PANEL = 31
ZONE_BODY = 58

desktop = Desktop(3840, HEIGHT, [("WIDE", *WIDE, "screen")], dock=True)
program = None


def start_from_one_layout(config):
    """One layout to start from, a single zone over the whole display."""
    start = {"id": str(uuid.uuid4()).upper(), "name": "Start",
             "zones": [{"id": str(uuid.uuid4()).upper(), "rect": [[0, 0], [1, 1]]}]}
    config.update(layouts=[start], defaultUltrawideLayoutID=start["id"], displayAssignments={})
    config.pop("defaultOtherLayoutID", None)


def setUpModule():
    global program
    program = start_tessadex(desktop, start_from_one_layout)


def tearDownModule():
    stop_tessadex(desktop, program)


def grey(colour, level):
    return all(abs(c - level) <= 2 for c in colour)


def canvas_showing_halves(window):
    """The zone canvas in root coordinates, (x, y, width, height), once it shows two
    zones side by side. The panel shows all round the zones (they are drawn 3 points
    inside their edges): its edges are the rows and columns of the window's picture
    with long stretches of its colour, which text never has. Between the two zones
    it shows the same way; at the left lies a zone's body."""
    width, height, pixel = desktop.picture(window)
    panel = [[grey(pixel(x, y), PANEL) for x in range(width)] for y in range(height)]
    rows = [y for y in range(height) if sum(panel[y]) > width // 4]
    columns = [x for x in range(width) if sum(panel[y][x] for y in range(height)) > height // 4]
    if not rows or not columns:
        return None
    left, top = min(columns), min(rows)
    w, h = max(columns) + 1 - left, max(rows) + 1 - top
    between = any(abs(x - (left + w / 2)) <= 3 for x in columns)
    # Clear of the grid lines and the zone's number.
    if not between or not grey(pixel(left + w // 8, top + h // 4), ZONE_BODY):
        return None
    wx, wy, _, _ = desktop.inner_frame(window)
    return wx + left, wy + top, w, h


def layout_named(config, name):
    return next((layout for layout in config["layouts"] if layout["name"] == name), None)


class LayoutsTab(unittest.TestCase):
    def test_a_layout_made_dragged_and_kept_in_the_window_is_saved_and_used(self):
        window = desktop.choose_settings(desktop.tray_icon())
        program.sync()

        # The list has the keyboard focus; after it comes the pull-down of templates,
        # whose fifth entry is "Halves".
        desktop.key("Tab")
        desktop.key("space")
        for _ in range(5):
            desktop.key("Down")
        desktop.key("Return")
        program.sync()
        halves = wait_until(lambda: layout_named(program.config() or {"layouts": []}, "Halves"),
                            "the new layout on disk")
        self.assertEqual([zone["rect"] for zone in halves["zones"]], [[[0, 0], [0.5, 1]], [[0.5, 0], [0.5, 1]]])

        x, y, w, h = wait_until(lambda: canvas_showing_halves(window), "the canvas showing the new layout")

        # Click zone 1 to select it, then drag its handle a fifth of the canvas to the left.
        desktop.xdotool("mousemove", x + w // 4, y + h // 2, "click", "1")
        handle = (x + w // 2 - 5, y + h - 5)
        desktop.xdotool("mousemove", *handle, "mousedown", "1")
        for step in range(1, 11):
            desktop.xdotool("mousemove", handle[0] - round(w * 0.2 * step / 10), handle[1])
        desktop.xdotool("mouseup", "1")
        program.sync()
        config = program.config()
        self.assertEqual([zone["rect"] for zone in layout_named(config, "Halves")["zones"]],
                         [[[0, 0], [0.3, 1]], [[0.5, 0], [0.5, 1]]])

        # The click gave the canvas the keyboard focus. Back in reading order to the
        # list (past the preview shapes, one stop, the name field and the three
        # controls below the list), its first layout, and its delete button (after
        # the pull-down and the duplicate button): the question comes first.
        for _ in range(6):
            desktop.key("shift+Tab")
        desktop.key("Home")
        for _ in range(3):
            desktop.key("Tab")
        desktop.key("space")
        question = wait_until(lambda: desktop.window_titled("Delete this layout?"), "the delete question")
        # Cancel has the focus; the other button is "Delete".
        desktop.key("Tab")
        desktop.key("space")
        wait_until(lambda: question not in desktop.client_windows(), "the question to close")
        program.sync()
        config = program.config()
        self.assertEqual([layout["name"] for layout in config["layouts"]], ["Halves"])
        self.assertEqual(config["defaultUltrawideLayoutID"], halves["id"])

        # The display now uses the new layout: zone 1 is as dragged.
        xterm = desktop.xterm("into the dragged zone", 600, 300)
        desktop.activate(xterm)
        desktop.key("ctrl+alt+1")
        strip = desktop.dock_strut()[3]
        visible = (WIDE[0], WIDE[1], WIDE[2], WIDE[3] - strip)
        expect_frame(desktop, xterm, zone_frame(((0, 0), (0.3, 1)), visible, config["gap"], HEIGHT))


if __name__ == "__main__":
    unittest.main()
