"""A desktop notification service (org.freedesktop.Notifications) for end-to-end tests:
it owns the name on the session bus in DBUS_SESSION_BUS_ADDRESS, writes every
notification it is sent as one JSON line (summary, body) to the file named by its
argument, and prints "ready" once it owns the name.
"""

import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""


def main():
    record = open(sys.argv[1], "a", encoding="utf-8")
    count = 0

    def call(connection, sender, path, interface, method, parameters, invocation):
        nonlocal count
        if method == "Notify":
            _, _, _, summary, body, _, _, _ = parameters.unpack()
            record.write(json.dumps({"summary": summary, "body": body}) + "\n")
            record.flush()
            count += 1
            invocation.return_value(GLib.Variant("(u)", (count,)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("test notices", "tessadex", "1", "1.2")))
        else:
            invocation.return_value(None)

    def acquired(connection, name):
        print("ready", flush=True)

    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    connection.register_object("/org/freedesktop/Notifications",
                               Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0], call, None, None)
    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lambda *_: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
