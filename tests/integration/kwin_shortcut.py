"""Sets the keys of one of KWin's own shortcuts in KDE's shortcut service, as its
settings do: /usr/bin/python3 kwin_shortcut.py ACTION [--set [QT_KEY...]]. Without
--set it only reads them. Prints the keys the shortcut holds afterwards as a JSON list of Qt
key codes (modifiers included); exits 1 if the service does not answer."""

import json
import sys

from gi.repository import Gio, GLib

DEADLINE_MS = 10000
# Set these keys whatever KDE's settings hold, and the shortcut is in use.
SET_PRESENT, NO_AUTOLOADING = 2, 4


def main():
    action, setting = sys.argv[1], sys.argv[2:3] == ["--set"]
    keys = [int(k) for k in sys.argv[3:]]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    action_id = ["kwin", action, "KWin", action]
    if setting:
        method, args = "setShortcutKeys", GLib.Variant("(asa(ai)u)", (action_id, [([k, 0, 0, 0],) for k in keys],
                                                                       SET_PRESENT | NO_AUTOLOADING))
    else:
        method, args = "shortcutKeys", GLib.Variant("(as)", (action_id,))
    try:
        reply = bus.call_sync("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", method, args,
                              GLib.VariantType("(a(ai))"), Gio.DBusCallFlags.NONE, DEADLINE_MS, None)
    except GLib.Error as error:
        print(error.message, file=sys.stderr)
        return 1
    print(json.dumps([sequence[0][0] for sequence in reply.unpack()[0] if sequence[0] and sequence[0][0]]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
