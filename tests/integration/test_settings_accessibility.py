"""The settings window as a screen reader and a keyboard user meet it, on a desktop
with the accessibility bus (AT-SPI, as Orca reads it): every control on every tab
has a name that says what it is for; an edit made through the accessibility
interface reaches the configuration file as one made with the pointer does; Tab
goes through the Layouts tab in reading order and reaches the zone canvas, where a
zone moved and resized with the keys alone is saved on the 2.5 % grid; a pop-up
menu, once open, is found by walking the tree down from the program.

The screen is one monitor; the configuration has a display that is not connected,
a rule for XTerm and two layouts, the first with two zones side by side."""

import subprocess
import unittest
import uuid

from accessibility import Accessibility, find, focused, shown, shown_controls, spoken_name, within
from desktop import BINARY, START_TIMEOUT, Desktop, start_tessadex, stop_tessadex, wait_until

GRID = 0.025
ZONES = [[[0.1, 0.1], [0.3, 0.4]], [[0.6, 0.1], [0.3, 0.4]]]

desktop = Desktop(1920, 1080, [("MAIN", 0, 0, 1920, 1080, "screen")], accessibility=True)
program = None
agent = None


def new_id():
    return str(uuid.uuid4()).upper()


def prepare(config):
    first = {"id": new_id(), "name": "Two Zones", "zones": [{"id": new_id(), "rect": r} for r in ZONES]}
    second = {"id": new_id(), "name": "Whole", "zones": [{"id": new_id(), "rect": [[0, 0], [1, 1]]}]}
    config.update(layouts=[first, second], defaultOtherLayoutID=first["id"], displayAssignments={})
    config["knownDisplays"]["OLD-MONITOR"] = "Old Monitor"
    config["rules"] = [{"id": new_id(), "bundleID": "XTerm", "appName": "XTerm", "zoneNumber": 1, "enabled": True}]


def setUpModule():
    global program, agent
    program = start_tessadex(desktop, prepare)
    agent = Accessibility(desktop)
    agent.wait_for_tree(program)


def tearDownModule():
    stop_tessadex(desktop, program)


# What a screen reader must hear for the controls of each tab (role, name), beside
# the rule that every control has a name: the ones that had none, or only a value.
NAMED = {
    "Layouts": [("list", "Layouts"), ("text", "Layout name"), ("filler", "Zones"),
                ("push button", "New layout from a template"), ("push button", "Delete layout")],
    "Displays": [("combo box", "MAIN"), ("combo box", "Old Monitor"), ("push button", "Forget Old Monitor"),
                 ("combo box", "Ultrawide displays"), ("combo box", "Other displays")],
    "App Rules": [("check box", "XTerm"), ("combo box", "Display"), ("combo box", "Zone"),
                  ("push button", "Remove rule for XTerm"), ("push button", "Add Running App")],
    "General": [("check box", "Snap windows when dragging with a key held"), ("combo box", "Key to hold"),
                ("combo box", "Gap between windows"), ("combo box", "Shortcut keys")],
}
# What shows only while the tab does.
TAB_SHOWS = {"Layouts": ("push button", "Add Zone"), "Displays": ("panel", "Connected displays"),
             "App Rules": ("push button", "Add Running App"), "General": ("panel", "Dragging")}
BUTTON_ROLES = {"push button", "toggle button", "check box", "radio button"}


class SettingsAccessibility(unittest.TestCase):
    def setUp(self):
        """The settings window, open and in front: starting the program again opens it."""
        subprocess.run([BINARY], env=desktop.env, check=True, capture_output=True, timeout=START_TIMEOUT)
        self.window = wait_until(lambda: desktop.window_titled("Tessadex"), "the settings window")
        desktop.activate(self.window)
        program.sync()

    def frame(self, nodes):
        (frame,) = [n for n in find(nodes, role="frame", name="Tessadex") if len(n["path"]) == 1]
        return frame

    def show_tab(self, title):
        """The tab chosen through its page tab's action; answers the tree once it shows."""
        tab = wait_until(lambda: find(agent.tree(program), role="page tab", name=title), f"the page tab {title!r}")[0]
        agent.action(program, tab, "Press")
        role, name = TAB_SHOWS[title]
        return agent.wait_for(program, f"the tab {title!r} showing",
                              lambda nodes: nodes if find(shown(nodes, self.frame(nodes)), role, name) else None)

    def controls(self, nodes):
        return shown_controls(nodes, self.frame(nodes))

    def saved(self, condition, what):
        program.sync()
        return wait_until(lambda: (lambda c: c if c and condition(c) else None)(program.config()),
                          lambda: f"{what}; the file has {program.config()}")

    # --- names ---

    def test_every_control_on_every_tab_has_a_name_that_says_what_it_is_for(self):
        for title, expected in NAMED.items():
            with self.subTest(tab=title):
                nodes = self.show_tab(title)
                controls = self.controls(nodes)
                nameless = [(n["role"], n["name"]) for n in controls if not spoken_name(n)]
                self.assertEqual(nameless, [], "controls with no name (role, value shown)")
                said = [(n["role"], spoken_name(n)) for n in controls]
                for control in expected:
                    self.assertIn(control, said)
                buttons = [name for role, name in said if role in BUTTON_ROLES]
                self.assertEqual(sorted(set(b for b in buttons if buttons.count(b) > 1)), [],
                                 "buttons a screen reader cannot tell apart")

    def test_the_app_chooser_names_its_list(self):
        nodes = self.show_tab("App Rules")
        (choose,) = find(self.controls(nodes), role="push button", name="Choose App…")
        agent.action(program, choose, "Press")
        dialog = agent.wait_for(program, "the app chooser",
                                lambda nodes: find(nodes, role="dialog", name="Choose Apps"))[0]
        nodes = agent.tree(program)
        try:
            self.assertIn(("list", "Installed apps"),
                          [(n["role"], spoken_name(n)) for n in shown_controls(nodes, dialog)])
        finally:
            (cancel,) = find(within(nodes, dialog), role="push button", name="Cancel")
            agent.action(program, cancel, "Press")
            agent.wait_for(program, "the app chooser to close",
                           lambda nodes: not find(nodes, role="dialog", name="Choose Apps"))

    # --- edits through the accessibility interface ---

    def test_edits_through_the_accessibility_interface_reach_the_configuration(self):
        cases = [
            # The tab's only text field, whatever it is called.
            ("a text edit of the layout's name", "Layouts", "text", None,
             lambda node: agent.set_text(program, node, "Renamed by a screen reader"),
             lambda c: c["layouts"][0]["name"] == "Renamed by a screen reader"),
            ("a toggle of the snap switch", "General", "check box", "Snap windows when dragging with a key held",
             lambda node: agent.action(program, node, "Toggle"), lambda c: c["dragEnabled"] is False),
            ("a toggle of a rule", "App Rules", "check box", "XTerm",
             lambda node: agent.action(program, node, "Toggle"), lambda c: c["rules"][0]["enabled"] is False),
        ]
        for what, title, role, name, edit, reached in cases:
            with self.subTest(what):
                nodes = self.show_tab(title)
                (control,) = [n for n in self.controls(nodes)
                              if n["role"] == role and name in (None, spoken_name(n))]
                edit(control)
                self.saved(reached, f"{what} in the configuration file")

    # --- the keyboard ---

    def focus_now(self):
        """The control with the focus, as (role, name), once one has it."""
        program.sync(delayed_work=False)
        now = agent.wait_for(program, "a control with the focus", lambda nodes: focused(self.controls(nodes)))
        return now["role"], spoken_name(now)

    def tab_to(self, control):
        """Tab until the control, (role, name), has the focus; answers the controls
        passed on the way. Once round the window at most."""
        passed = []
        while True:
            now = self.focus_now()
            if now == control:
                return passed
            if now in passed:
                self.fail(f"Tab went round the window without reaching {control}: {passed}")
            passed.append(now)
            desktop.key("Tab")

    def test_the_keyboard_goes_through_the_layouts_tab_in_reading_order_and_moves_and_resizes_a_zone(self):
        self.show_tab("Layouts")
        self.tab_to(("list", "Layouts"))
        desktop.key("Tab")
        # The preview shapes are one stop, the arrow keys go between them.
        self.assertEqual(self.tab_to(("filler", "Zones")), [
            ("push button", "New layout from a template"), ("push button", "Duplicate layout"),
            ("push button", "Delete layout"), ("text", "Layout name"), ("check box", "16:10")])

        # The first arrow selects zone 1; Right and Left go to zone 2 and back. Then
        # three steps right, two down, two steps wider and one shorter.
        keys = ["Right", "Right", "Left"] + ["ctrl+Right"] * 3 + ["ctrl+Down"] * 2 + ["ctrl+shift+Right"] * 2 + \
            ["ctrl+shift+Up"]
        for key in keys:
            desktop.key(key)
            program.sync(delayed_work=False)
        expected = [[0.175, 0.15], [0.35, 0.375]]
        config = self.saved(lambda c: c["layouts"][0]["zones"][0]["rect"] == expected, f"zone 1 at {expected}")
        for zone in config["layouts"][0]["zones"]:
            for value in zone["rect"][0] + zone["rect"][1]:
                self.assertAlmostEqual(value / GRID, round(value / GRID), places=9, msg=f"{value} off the grid")
        self.assertEqual(config["layouts"][0]["zones"][1]["rect"], ZONES[1])
        canvas = agent.wait_for(program, "the canvas describing zone 1",
                                lambda nodes: find(self.controls(nodes), spoken="Zones"))[0]
        self.assertEqual(canvas["description"], "Zone 1 of 2: x 17.5%, y 15.0%, width 35.0%, height 37.5%")

        # With a zone selected, the zone commands follow, then the tab bar.
        desktop.key("Tab")
        self.assertEqual(self.tab_to(("page tab list", "Layouts")), [
            ("push button", "Add Zone"), ("push button", "Split ◫"), ("push button", "Split ⊟"),
            ("push button", "Delete Zone")])

    # --- pop-ups ---

    def test_an_open_popup_menu_is_found_by_walking_down_from_the_program(self):
        cases = [
            (("push button", "New layout from a template"), "space", "Layout templates", "Halves"),
            (("text", "Layout name"), "Menu", "", "Select All"),
        ]
        for control, key, menu_name, item in cases:
            with self.subTest(control[1]):
                self.show_tab("Layouts")
                self.tab_to(control)
                desktop.key(key)
                program.sync(delayed_work=False)

                def menu_open(nodes):
                    for menu in find(nodes, role="popup menu", name=menu_name):
                        # An item's name may carry its shortcut after a tab: "Select All\tCtrl+A".
                        labels = [n["name"].split("\t")[0] for n in find(within(nodes, menu), role="menu item")]
                        if "showing" in menu["states"] and item in labels:
                            return menu
                    return None
                try:
                    agent.wait_for(program, f"the menu {menu_name!r} with {item!r} in the tree", menu_open)
                finally:
                    desktop.key("Escape")
                    program.sync(delayed_work=False)


if __name__ == "__main__":
    unittest.main()
