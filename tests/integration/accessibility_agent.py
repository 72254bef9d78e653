"""Reads and drives one program through AT-SPI, as a screen reader does, for the
tests' accessibility helper (accessibility.py), which starts it with Debian's own
interpreter: pyatspi is a Debian package.

It answers requests on stdin, one JSON object a line, with one JSON line each on
stdout: {"ok": value} or {"error": text}. Every request names the program by its
process id; objects are named by their path of child indices from the program's
application object.

  {"op": "tree", "pid": P}                       every object, each with its path
  {"op": "action", "pid": P, "path": [...], "name": "Toggle"}
  {"op": "set_text", "pid": P, "path": [...], "text": "..."}
"""

import json
import sys

import pyatspi

# Deeper than any window of the program; a guard against a cycle in a broken tree.
MOST_LEVELS = 40


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            # A fresh walk: nothing the library kept from an earlier one.
            app.clear_cache()
            return app
    raise LookupError(f"no application of process {pid} on the accessibility bus")


def labels(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def text(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def describe(node, path):
    states = node.getState()
    return {
        "path": path,
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
        "labels": labels(node),
        "actions": actions(node),
        "text": text(node),
    }


def tree(pid):
    nodes = []

    def walk(node, path):
        nodes.append(describe(node, path))
        if len(path) >= MOST_LEVELS:
            return
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                walk(child, path + [index])

    walk(application(pid), [])
    return nodes


def at(pid, path):
    node = application(pid)
    for index in path:
        node = node.getChildAtIndex(index)
        if node is None:
            raise LookupError(f"no object at {path}")
    return node


def act(pid, path, name):
    action = at(pid, path).queryAction()
    for index in range(action.nActions):
        if action.getName(index) == name:
            return action.doAction(index)
    raise LookupError(f"no action {name!r} at {path}")


def set_text(pid, path, value):
    return at(pid, path).queryEditableText().setTextContents(value)


def answer(request):
    op = request["op"]
    if op == "tree":
        return tree(request["pid"])
    if op == "action":
        return act(request["pid"], request["path"], request["name"])
    if op == "set_text":
        return set_text(request["pid"], request["path"], request["text"])
    raise ValueError(f"unknown request {op!r}")


def main():
    for line in sys.stdin:
        try:
            reply = {"ok": answer(json.loads(line))}
        except Exception as error:  # the test reads what went wrong
            reply = {"error": f"{type(error).__name__}: {error}"}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
