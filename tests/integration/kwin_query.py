"""Asks KWin itself what it shows, independently of Tessadex: /usr/bin/python3 kwin_query.py
[--place CAPTION X Y WIDTH HEIGHT].

It loads a short KWin script of its own, which calls this process back over the
session bus with every managed window (caption, class, process, frame,
focus) and each display's work area, prints that as one JSON line and unloads the
script. With --place, the script first has KWin put the window of that caption at
that frame, as a user's move would. It answers within a deadline or exits 1."""

import json
import os
import sys
import tempfile

from gi.repository import Gio, GLib

DEADLINE_MS = 10000
INTERFACE = "org.tessadex.TestQuery"
INTROSPECTION = f"""<node><interface name="{INTERFACE}">
  <method name="answer"><arg type="s" direction="in"/></method>
</interface></node>"""

SCRIPT = """
var plasma6 = typeof workspace.windowList === "function";
var windows = plasma6 ? workspace.windowList() : workspace.clientList();
var active = plasma6 ? workspace.activeWindow : workspace.activeClient;
function rect(r) { return {x: r.x, y: r.y, width: r.width, height: r.height}; }
var place = PLACE;
for (var p = 0; place && p < windows.length; ++p) {
    if (String(windows[p].caption) === place.caption)
        windows[p].frameGeometry = {x: place.x, y: place.y, width: place.width, height: place.height};
}
var stacking = workspace.stackingOrder || [];
var list = [];
for (var i = 0; i < windows.length; ++i) {
    var w = windows[i];
    list.push({caption: String(w.caption), resourceClass: String(w.resourceClass), pid: w.pid,
               normal: !!w.normalWindow, frame: rect(w.frameGeometry),
               step: w.basicUnit ? {width: w.basicUnit.width, height: w.basicUnit.height} : {width: 1, height: 1},
               active: w === active, keepAbove: !!w.keepAbove, noBorder: !!w.noBorder,
               stack: stacking.indexOf(w)});
}
var areas = [];
if (plasma6) {
    for (var s = 0; s < workspace.screens.length; ++s)
        areas.push(rect(workspace.clientArea(KWin.MaximizeArea, workspace.screens[s], workspace.currentDesktop)));
} else {
    for (var n = 0; n < workspace.numScreens; ++n)
        areas.push(rect(workspace.clientArea(KWin.MaximizeArea, n, workspace.currentDesktop)));
}
callDBus(SERVICE, "/", INTERFACE, "answer", JSON.stringify({windows: list, workAreas: areas}));
"""


def call(bus, path, interface, method, args, reply):
    return bus.call_sync("org.kde.KWin", path, interface, method, args, GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, DEADLINE_MS, None)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    answer = []

    def handle(connection, sender, path, interface, method, parameters, invocation):
        answer.append(parameters.unpack()[0])
        invocation.return_value(None)
        loop.quit()

    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
    bus.register_object("/", node.interfaces[0], handle, None, None)
    name = f"tessadex-test-query-{os.getpid()}"
    place = None
    if sys.argv[1:2] == ["--place"]:
        caption, *frame = sys.argv[2:7]
        place = dict(zip(("x", "y", "width", "height"), map(int, frame)), caption=caption)
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
        script.write(SCRIPT.replace("SERVICE", json.dumps(bus.get_unique_name()))
                     .replace("INTERFACE", json.dumps(INTERFACE)).replace("PLACE", json.dumps(place)))
    try:
        number = call(bus, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                      GLib.Variant("(ss)", (script.name, name)), "(i)").unpack()[0]
        ran = False
        for path in (f"/Scripting/Script{number}", f"/{number}"):
            try:
                call(bus, path, "org.kde.kwin.Script", "run", None, None)
                ran = True
                break
            except GLib.Error:
                continue
        if not ran:
            sys.exit("KWin did not run the query script")
        GLib.timeout_add(DEADLINE_MS, loop.quit)
        loop.run()
        call(bus, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", GLib.Variant("(s)", (name,)), "(b)")
    finally:
        os.unlink(script.name)
    if not answer:
        sys.exit("KWin's query script did not answer")
    print(answer[0])


main()
