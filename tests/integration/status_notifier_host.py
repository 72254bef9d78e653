"""A tray as Plasma's panel is one, for tests: /usr/bin/python3 status_notifier_host.py …

  watch FILE          serves org.kde.StatusNotifierWatcher with a host registered, as
                      Plasma's panel does, and writes the bus name of each item that
                      registers to FILE (the latest, whole, by rename); runs until ended.
  menu SERVICE        the item's menu as a panel shows it (AboutToShow, then GetLayout over
                      com.canonical.dbusmenu): one JSON line of [id, label, enabled] for
                      every entry, submenus' entries after their parent's.
  click SERVICE ID    chooses the entry, as a click in the panel does.

Every call has a deadline; a failure exits 1 with the reason."""

import json
import os
import sys

from gi.repository import Gio, GLib

DEADLINE_MS = 10000
WATCHER = "org.kde.StatusNotifierWatcher"
INTROSPECTION = f"""<node><interface name="{WATCHER}">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""


def watch(path):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    items = []

    def call(connection, sender, object_path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            # An item may name itself by its object path alone: it is then on the caller's connection.
            items.append(sender if service.startswith("/") else service)
            with open(path + ".new", "w") as f:
                json.dump({"service": items[-1]}, f)
            os.rename(path + ".new", path)
            connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (items[-1],)))
        invocation.return_value(None)

    def get(connection, sender, object_path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], call, get, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE, None,
                                   lambda *_: sys.exit(f"{WATCHER} is owned already"))
    loop.run()


def menu_object(bus, service):
    reply = bus.call_sync(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), GLib.VariantType("(v)"),
                          Gio.DBusCallFlags.NONE, DEADLINE_MS, None)
    return reply.unpack()[0]


def menu(service):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    path = menu_object(bus, service)

    def dbusmenu(method, args, reply):
        return bus.call_sync(service, path, "com.canonical.dbusmenu", method, args, GLib.VariantType(reply),
                             Gio.DBusCallFlags.NONE, DEADLINE_MS, None).unpack()

    dbusmenu("AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
    _, layout = dbusmenu("GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    entries = []

    def walk(node):
        number, properties, children = node
        for child in children:
            child_id, child_properties, _ = child
            if child_properties.get("type") != "separator":
                entries.append([child_id, child_properties.get("label", "").replace("&", ""),
                                child_properties.get("enabled", True)])
        for child in children:
            walk(child)

    walk(layout)
    print(json.dumps(entries))


def click(service, entry):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync(service, menu_object(bus, service), "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (entry, "clicked", GLib.Variant("i", 0), 0)), None,
                  Gio.DBusCallFlags.NONE, DEADLINE_MS, None)


def main():
    try:
        if sys.argv[1:2] == ["watch"] and len(sys.argv) == 3:
            watch(sys.argv[2])
        elif sys.argv[1:2] == ["menu"] and len(sys.argv) == 3:
            menu(sys.argv[2])
        elif sys.argv[1:2] == ["click"] and len(sys.argv) == 4:
            click(sys.argv[2], int(sys.argv[3]))
        else:
            sys.exit(__doc__)
    except GLib.Error as error:
        sys.exit(f"status_notifier_host: {error.message}")


if __name__ == "__main__":
    main()
