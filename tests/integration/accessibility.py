"""The program as a screen reader meets it: its tree of accessible objects read over
AT-SPI on a desktop started with accessibility (Desktop(..., accessibility=True)),
and actions and text edits made through that interface.

pyatspi is a Debian package, so the reading is done by accessibility_agent.py in
Debian's own interpreter, one request at a time over a pipe; every request has a
deadline.
"""

import json
import os
import select
import subprocess
import time

from desktop import ACTION_TIMEOUT, HERE, START_TIMEOUT, wait_until

AGENT = os.path.join(HERE, "accessibility_agent.py")

# Roles whose accessible name is the value they hold (Qt names a combo box by its
# current item on Linux): what they are for is only in the labels linked to them.
NAMED_BY_VALUE = {"combo box"}


def spoken_name(node):
    """What a screen reader says the object is: its own name, else its label (the
    first linked to it: Qt links the control's own label before its group's title);
    for a control named by its value, only the label."""
    label = next((n for n in node["labels"] if n), "")
    if node["role"] in NAMED_BY_VALUE:
        return label
    return node["name"] or label


def is_control(node):
    """An object the user works with: it takes the keyboard focus or has an action.
    A scroll bar is named by its role and value alone, as every screen reader reads it."""
    return ("focusable" in node["states"] or bool(node["actions"])) and node["role"] != "scroll bar"


def focused(controls):
    """The control with the keyboard focus: the innermost that says so, as a control
    whose focus goes to a part of it says so too. Qt calls the current page tab and a
    list's current item focused whether or not their tab bar or list has the focus:
    those count as a whole."""
    return next((n for n in reversed(controls)
                 if "focused" in n["states"] and n["role"] not in ("page tab", "list item")), None)


def within(nodes, ancestor):
    """The objects below `ancestor` (a node of the same tree)."""
    prefix = ancestor["path"]
    return [n for n in nodes if n["path"][:len(prefix)] == prefix and n["path"] != prefix]


def shown(nodes, ancestor):
    """The objects below `ancestor` that show, under parents that show: Qt calls the
    items of a closed picker's list showing."""
    hidden = [n["path"] for n in within(nodes, ancestor) if "showing" not in n["states"]]
    return [n for n in within(nodes, ancestor)
            if "showing" in n["states"] and not any(n["path"][:len(path)] == path for path in hidden)]


def shown_controls(nodes, ancestor):
    return [n for n in shown(nodes, ancestor) if is_control(n)]


def find(nodes, role=None, name=None, spoken=None):
    """The objects of that role with that name, or that screen readers call so."""
    return [n for n in nodes if (role is None or n["role"] == role) and (name is None or n["name"] == name)
            and (spoken is None or spoken_name(n) == spoken)]


class Accessibility:
    """The agent on a desktop; one per test module."""

    def __init__(self, desktop):
        self.agent = desktop.spawn(["/usr/bin/python3", AGENT], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=None)

    def request(self, timeout=ACTION_TIMEOUT, **request):
        self.agent.stdin.write((json.dumps(request) + "\n").encode())
        self.agent.stdin.flush()
        deadline = time.monotonic() + timeout
        line = b""
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([self.agent.stdout], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError(f"the accessibility agent gave no answer to {request} in {timeout:.0f} s")
            chunk = os.read(self.agent.stdout.fileno(), 1 << 20)
            if not chunk:
                raise AssertionError(f"the accessibility agent ended; it was asked {request}")
            line += chunk
        reply = json.loads(line)
        if "error" in reply:
            raise AssertionError(f"AT-SPI: {reply['error']} (asked {request})")
        return reply["ok"]

    def tree(self, program):
        """Every accessible object of the program, parents before children."""
        return self.request(op="tree", pid=program.process.pid)

    def wait_for_tree(self, program):
        """The tree once the program serves it on the accessibility bus."""
        def served():
            try:
                return self.tree(program)
            except AssertionError as error:
                if "no application" not in str(error):
                    raise
                return None
        return wait_until(served, "the program on the accessibility bus", START_TIMEOUT)

    def wait_for(self, program, what, pick):
        """pick(tree) once it answers something, polled on fresh trees until the deadline."""
        return wait_until(lambda: pick(self.tree(program)), what)

    def action(self, program, node, name):
        self.request(op="action", pid=program.process.pid, path=node["path"], name=name)

    def set_text(self, program, node, value):
        self.request(op="set_text", pid=program.process.pid, path=node["path"], text=value)
