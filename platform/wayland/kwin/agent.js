// Tessadex's agent inside KWin: it reports windows, focus and displays to Tessadex
// and applies the frames Tessadex sends. A KWin script can call D-Bus but not serve
// it, so it asks Tessadex for work by long polling: Tessadex answers `poll` once it
// has something to do (or after a while with nothing). The same script runs on KWin
// 5.27 (clientList, activeClient, clientAdded) and KWin 6 (windowList, activeWindow,
// windowAdded): it takes whichever names exist.

var service = "org.tessadex.Tessadex";
var path = "/KWinAgent";
var iface = "org.tessadex.KWinAgent";

var plasma6 = typeof workspace.windowList === "function";
function allWindows() { return plasma6 ? workspace.windowList() : workspace.clientList(); }
function activeWindow() { return plasma6 ? workspace.activeWindow : workspace.activeClient; }
var windowAdded = plasma6 ? workspace.windowAdded : workspace.clientAdded;
var windowRemoved = plasma6 ? workspace.windowRemoved : workspace.clientRemoved;
var windowActivated = plasma6 ? workspace.windowActivated : workspace.clientActivated;

function rect(r) { return {x: r.x, y: r.y, width: r.width, height: r.height}; }
function text(value) { return typeof value === "string" ? value : ""; }

// Windows of applications: not the desktop, panels, menus, tooltips or notifications.
function reported(window) {
    return window && !window.deleted && !window.specialWindow && !window.popupWindow &&
        (window.normalWindow || window.dialog || window.utility);
}

function describe(window) {
    return {
        id: String(window.internalId),
        pid: typeof window.pid === "number" ? window.pid : 0,
        type: window.normalWindow ? "normal" : window.dialog ? "dialog" : "utility",
        transient: !!window.transient,
        frame: rect(window.frameGeometry),
        // Its place in KWin's stacking order: a window above another has a higher one.
        stack: typeof window.stackingOrder === "number" ? window.stackingOrder : 0,
        minimized: !!window.minimized,
        fullScreen: !!window.fullScreen,
        application: text(window.desktopFileName) || text(window.resourceClass)
    };
}

// Each display with its whole frame and the part windows may use (panels left out);
// KWin 6 names its outputs and gives their identity, KWin 5.27 numbers them.
function screens() {
    var list = [];
    if (plasma6) {
        var outputs = workspace.screens;
        for (var i = 0; i < outputs.length; ++i) {
            var output = outputs[i];
            list.push({
                name: text(output.name), manufacturer: text(output.manufacturer), model: text(output.model),
                serial: text(output.serialNumber),
                frame: rect(workspace.clientArea(KWin.ScreenArea, output, workspace.currentDesktop)),
                workArea: rect(workspace.clientArea(KWin.MaximizeArea, output, workspace.currentDesktop))
            });
        }
    } else {
        for (var n = 0; n < workspace.numScreens; ++n) {
            list.push({
                name: "", manufacturer: "", model: "", serial: "",
                frame: rect(workspace.clientArea(KWin.ScreenArea, n, workspace.currentDesktop)),
                workArea: rect(workspace.clientArea(KWin.MaximizeArea, n, workspace.currentDesktop))
            });
        }
    }
    return list;
}

// Reports go out together, each call a list: those of one turn of KWin's event loop
// in one call, and while the user moves a window at most one call every
// `moveReportInterval` ms (KWin steps a move with each pointer motion, some 60 times a
// second), holding only the newest step and each window's newest frame: a stale
// position is never sent, and Tessadex wakes some 15 times a second, not at each step.
var moveReportInterval = 66;
var moving = {}; // the ids of the windows the user is moving now
function moveUnderWay() { return Object.keys(moving).length > 0; }
var outbox = [];
var sender = new QTimer();
sender.singleShot = true;

function sendReports() {
    var messages = outbox;
    outbox = [];
    if (messages.length > 0) callDBus(service, path, iface, "report", JSON.stringify(messages));
}
sender.timeout.connect(sendReports);

// A newer step of the move, or a newer frame of the same window, replaces the one
// waiting: a step moves to the end (nothing depends on it), a frame keeps its place
// (a frame write reported applied after it finds the window where it is now).
function replaced(message) {
    for (var i = 0; i < outbox.length; ++i) {
        var waiting = outbox[i];
        if (message.event === "moveStep" && waiting.event === "moveStep") {
            outbox.splice(i, 1);
            return false;
        }
        if (message.event === "window" && waiting.event === "window" && waiting.window.id === message.window.id) {
            outbox[i] = message;
            return true;
        }
    }
    return false;
}

function report(message) {
    var frequent = message.event === "moveStep" || message.event === "window";
    if (!(frequent && replaced(message))) outbox.push(message);
    var wait = frequent && moveUnderWay() ? moveReportInterval : 0;
    if (!sender.active || sender.interval > wait) {
        sender.interval = wait;
        sender.start();
    }
}

function reportWindow(window) {
    if (reported(window)) report({event: "window", window: describe(window)});
}

function reportActive() {
    var window = activeWindow();
    report({event: "active", id: reported(window) ? String(window.internalId) : ""});
}

function reportScreens() { report({event: "screens", screens: screens()}); }

// Frames asked for and not yet reported, by window id: each is reported once the
// window's frame changes after the write (a Wayland client's new frame shows only
// once it has drawn it at its new size), or at once when the write changed the frame
// right away (an X11 client's, which KWin fits to the client's size steps) or the
// window is there already.
var pendingFrames = {};

function follow(window) {
    var changed = function () {
        reportWindow(window);
        var id = String(window.internalId);
        var pending = pendingFrames[id];
        if (pending) {
            delete pendingFrames[id];
            for (var i = 0; i < pending.length; ++i) report({event: "applied", seq: pending[i]});
        }
    };
    window.frameGeometryChanged.connect(changed);
    followMoves(window);
    if (window.minimizedChanged) window.minimizedChanged.connect(changed);
    if (window.stackingOrderChanged) window.stackingOrderChanged.connect(changed);
    if (window.fullScreenChanged) window.fullScreenChanged.connect(changed);
}

function findWindow(id) {
    var windows = allWindows();
    for (var i = 0; i < windows.length; ++i) {
        if (String(windows[i].internalId) === id) return windows[i];
    }
    return null;
}

function same(a, b) {
    return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

function setFrame(command) {
    var window = findWindow(command.id);
    if (!reported(window)) {
        report({event: "applied", seq: command.seq});
        return;
    }
    var frame = {x: command.x, y: command.y, width: command.width, height: command.height};
    if (same(window.frameGeometry, frame)) {
        report({event: "applied", seq: command.seq});
        return;
    }
    var before = rect(window.frameGeometry);
    (pendingFrames[command.id] = pendingFrames[command.id] || []).push(command.seq);
    window.frameGeometry = frame;
    var pending = pendingFrames[command.id];
    if (pending && !same(window.frameGeometry, before)) {
        // Changed at once, without a frameGeometryChanged of its own.
        delete pendingFrames[command.id];
        reportWindow(window);
        pending.forEach(function (seq) { report({event: "applied", seq: seq}); });
    }
}

// Tessadex's own windows, by title, as clients cannot place themselves on Wayland:
// its panels (the drag overlay, the share's border) kept at their frames and above
// every other window whenever they show, its mirror window put at its frame when it
// opens and left to the user after.
var ownWindows = {};

function ownWindow(window) {
    var own = window ? ownWindows[window.caption] : undefined;
    return own && window.pid === own.pid ? own : undefined;
}

function placeOwn(window, own) {
    if (own.panel) {
        window.noBorder = true;
        window.keepAbove = true;
        window.skipTaskbar = true;
        window.skipPager = true;
        window.skipSwitcher = true;
        window.onAllDesktops = true;
    }
    if (!same(window.frameGeometry, own.frame)) window.frameGeometry = own.frame;
}

function placeOwnWindows(command, panel) {
    if (typeof command.title !== "string" || typeof command.pid !== "number") return;
    var own = {
        pid: command.pid,
        panel: panel,
        frame: {x: command.x, y: command.y, width: command.width, height: command.height}
    };
    ownWindows[command.title] = own;
    allWindows().forEach(function (window) { if (ownWindow(window) === own) placeOwn(window, own); });
}

// A window of ours shown never takes the focus from the window that had it.
var lastActive = null;

// Global shortcuts. Tessadex names each after its keys; a script cannot take a
// shortcut back, so each name is registered once per run of the script and Tessadex
// ignores the presses of those it no longer wants (and gives their keys back to KDE's
// shortcut service itself).
var shortcuts = {};

function registerTessadexShortcut(command) {
    var name = text(command.name);
    var registered = shortcuts[name] === true;
    if (!registered && name !== "") {
        try {
            registered = registerShortcut(name, name, text(command.keys), function () {
                report({event: "shortcut", name: name});
            }) !== false;
        } catch (error) {
            registered = false;
        }
        shortcuts[name] = registered;
    }
    report({event: "shortcutReady", name: name, registered: registered});
}

// The user's moves of a window with the pointer (not resizes), with the pointer's
// position: KWin 5.27 signals them on the window as clientStart/Step/FinishUserMovedResized,
// KWin 6 as interactiveMoveResizeStarted/Stepped/Finished.
function followMoves(window) {
    var started = window.interactiveMoveResizeStarted || window.clientStartUserMovedResized;
    var stepped = window.interactiveMoveResizeStepped || window.clientStepUserMovedResized;
    var finished = window.interactiveMoveResizeFinished || window.clientFinishUserMovedResized;
    if (!started || !stepped || !finished) return;
    var id = String(window.internalId);
    var pointer = function (event) {
        var position = workspace.cursorPos;
        report({event: event, x: position.x, y: position.y});
    };
    started.connect(function () {
        if (!window.move) return;
        moving[id] = true;
        pointer("moveStarted");
    });
    stepped.connect(function () { if (moving[id]) pointer("moveStep"); });
    finished.connect(function () {
        if (!moving[id]) return;
        delete moving[id];
        pointer("moveFinished");
    });
}

function run(command) {
    if (command.op === "frame") setFrame(command);
    else if (command.op === "panel") placeOwnWindows(command, true);
    else if (command.op === "window") placeOwnWindows(command, false);
    else if (command.op === "ping") report({event: "pong", seq: command.seq});
    else if (command.op === "shortcut") registerTessadexShortcut(command);
}

// The poll: one call at a time. A call that fails (Tessadex gone, a reply lost)
// drops its callback without a word, so a watchdog asks again when no answer came.
var watchdog = new QTimer();
watchdog.interval = 30000;
watchdog.singleShot = true;
var polls = 0;

function poll() {
    var number = ++polls;
    watchdog.start();
    callDBus(service, path, iface, "poll", function (answer) {
        var commands = [];
        try { commands = JSON.parse(answer); } catch (error) { commands = []; }
        if (Array.isArray(commands)) commands.forEach(run);
        if (number === polls) poll(); // else a later poll has taken over
    });
}
watchdog.timeout.connect(poll);

windowAdded.connect(function (window) {
    var own = ownWindow(window);
    if (own) {
        placeOwn(window, own);
        return;
    }
    // A panel takes its strip from the displays' work areas.
    if (window.dock) reportScreens();
    if (!reported(window)) return;
    follow(window);
    reportWindow(window);
});
windowRemoved.connect(function (window) {
    if (window === lastActive) lastActive = null;
    if (window.dock) reportScreens();
    var id = String(window.internalId);
    var pending = pendingFrames[id];
    delete pendingFrames[id];
    delete moving[id];
    report({event: "closed", id: id});
    if (pending) pending.forEach(function (seq) { report({event: "applied", seq: seq}); });
});
windowActivated.connect(function (window) {
    if (ownWindow(window)) {
        if (lastActive && !lastActive.deleted) {
            if (plasma6) workspace.activeWindow = lastActive;
            else workspace.activeClient = lastActive;
        }
        return;
    }
    // No window active (while one closes, say) leaves the one to hand the focus back to.
    if (window) lastActive = window;
    reportActive();
});
if (plasma6) workspace.screensChanged.connect(reportScreens);
else workspace.numberScreensChanged.connect(reportScreens);
if (workspace.screenResized) workspace.screenResized.connect(reportScreens);
if (workspace.virtualScreenGeometryChanged) workspace.virtualScreenGeometryChanged.connect(reportScreens);

lastActive = activeWindow();

// The state at start, in one message, then the first poll.
var described = [];
var windows = allWindows();
for (var i = 0; i < windows.length; ++i) {
    if (!reported(windows[i])) continue;
    follow(windows[i]);
    described.push(describe(windows[i]));
}
report({
    event: "hello",
    windows: described,
    active: reported(activeWindow()) ? String(activeWindow().internalId) : "",
    screens: screens()
});
poll();
