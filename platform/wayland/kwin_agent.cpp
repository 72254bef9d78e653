/*
 * Commands and events both cross the session bus as calls that KWin makes. send() queues a command
 * and poll() parks a call; whichever comes second triggers answerPoll(), which empties both, so a
 * parked poll and a waiting command do not coexist once either has returned. report() parses its
 * text during the call but hands the messages on from a zero timer. start() has to come first: it
 * learns which connection owns KWin's name, puts the service on the bus, and only then loads and
 * runs the script that calls it.
 */
#include "platform/wayland/kwin_agent.h"

#include "platform/qt/diagnostics.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>

namespace tessadex::wayland {

namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");
const QString scriptingPath = QStringLiteral("/Scripting");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
// A poll held longer than this is answered empty, well within the 25 s after which
// KWin gives up on a call.
constexpr int pollHoldMs = 15000;
// KWin answers the scripting calls at once; this only bounds a stuck compositor.
constexpr int scriptingTimeoutMs = 5000;

} // namespace

// The object on the bus. It decides at once whom to answer and answers the reports;
// what they say is handled later on the main loop, outside the bus's dispatch, where
// it may wait for more messages.
class KWinAgent::Endpoint : public QDBusVirtualObject {
public:
    explicit Endpoint(KWinAgent& agent) : agent_(agent) {}

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"%1\">"
                              "<method name=\"poll\"><arg type=\"s\" direction=\"out\"/></method>"
                              "<method name=\"report\"><arg type=\"s\" direction=\"in\"/></method>"
                              "</interface>")
            .arg(QString::fromLatin1(interfaceName));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        if (message.interface() != QLatin1String(interfaceName)) return false;
        auto bus = connection;
        // Checked before the method name, so a stranger gets the same refusal whatever it calls.
        if (!agent_.fromKWin(message)) {
            qCDebug(tessadexDiagnostics, "refused a call to the KWin agent's service from %s, which is not KWin",
                    qPrintable(message.service()));
            bus.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin may call this")));
            // True means the call has had its answer; returning false would make Qt send an error
            // reply of its own.
            return true;
        }
        if (message.member() == QLatin1String("poll") && message.signature().isEmpty()) {
            agent_.poll(message);
            return true;
        }
        // The signature is part of the match: `report` with no argument, or with an integer, ends
        // in the unknown-method error below.
        if (message.member() == QLatin1String("report") && message.signature() == QLatin1String("s")) {
            // Replied to before the text is parsed, so the script's call does not wait on the
            // parsing, and a report without one valid message gets the same empty reply.
            bus.send(message.createReply());
            agent_.report(message);
            return true;
        }
        bus.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        return true;
    }

private:
    KWinAgent& agent_;
};

KWinAgent::KWinAgent(QDBusConnection bus, std::function<void(const AgentMessage&)> messages)
    : bus_(std::move(bus)), messages_(std::move(messages)), endpoint_(std::make_unique<Endpoint>(*this)) {
    pollExpiry_.setSingleShot(true);
    pollExpiry_.setInterval(pollHoldMs);
    QObject::connect(&pollExpiry_, &QTimer::timeout, [this] { answerPoll(); });
}

KWinAgent::~KWinAgent() {
    // Unloaded while the service still stands, so the script does not go on calling a name that
    // has gone. The call blocks, for at most scriptingTimeoutMs, and its result changes nothing
    // here.
    if (loaded_) {
        QVariant unloaded;
        callScripting("unloadScript", QString::fromLatin1(scriptName), &unloaded);
    }
    if (heldPoll_) bus_.send(heldPoll_->createReply(QStringLiteral("[]")));
    bus_.unregisterObject(QString::fromLatin1(objectPath));
    bus_.unregisterService(QString::fromLatin1(serviceName));
}

bool KWinAgent::kwinPresent(const QDBusConnection& bus) {
    // The connection is tested first because the bus interface is of use only on a connected bus.
    return bus.isConnected() && bus.interface()->isServiceRegistered(kwinService).value();
}

bool KWinAgent::start(const std::string& script, std::string& error) {
    if (!bus_.isConnected()) {
        error = "no session bus";
        return false;
    }
    // KWin's owner is followed, so a KWin that restarts is still answered and its
    // predecessor's connection no longer is.
    auto* watcher =
        new QDBusServiceWatcher(kwinService, bus_, QDBusServiceWatcher::WatchForOwnerChange, endpoint_.get());
    // The watcher is a child of endpoint_, so this lambda cannot run after the agent is destroyed.
    // When KWin leaves the bus the new owner is empty, and fromKWin() then refuses everyone until
    // a new owner appears.
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged,
                     [this](const QString&, const QString&, const QString& owner) { kwinOwner_ = owner; });
    // Asked for after the watcher is set up, so a change of owner from here on is noticed too.
    kwinOwner_ = bus_.interface()->serviceOwner(kwinService).value();
    if (kwinOwner_.isEmpty()) {
        error = "KWin is not on the session bus";
        return false;
    }
    // Name and object are taken before the script is loaded, so its first poll already finds
    // someone to answer. A name that cannot be had ends the start before KWin's scripts are
    // touched.
    if (!bus_.registerService(QString::fromLatin1(serviceName))) {
        error = "cannot take the bus name " + std::string(serviceName) + " (" +
                bus_.lastError().message().toStdString() + ")";
        return false;
    }
    if (!bus_.registerVirtualObject(QString::fromLatin1(objectPath), endpoint_.get())) {
        error = "cannot serve " + std::string(objectPath) + " on the session bus";
        return false;
    }
    QVariant answer;
    const QString name = QString::fromLatin1(scriptName);
    if (!callScripting("isScriptLoaded", name, &answer)) {
        error = "KWin does not answer its scripting interface";
        return false;
    }
    // Left by a run that ended without unloading it (killed): it would poll as well.
    if (answer.toBool()) callScripting("unloadScript", name, &answer);

    QDBusMessage load =
        QDBusMessage::createMethodCall(kwinService, scriptingPath, scriptingInterface, QStringLiteral("loadScript"));
    load << QString::fromStdString(script) << name;
    const QDBusMessage loaded = bus_.call(load, QDBus::Block, scriptingTimeoutMs);
    // A usable answer is one argument, the script's number, zero or above; a negative number means
    // KWin refused to load it.
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().size() != 1 ||
        loaded.arguments().front().toInt() < 0) {
        error = "KWin did not load the agent script " + script;
        return false;
    }
    // Set before the script is run: if neither path below works, the destructor still unloads what
    // KWin has loaded.
    loaded_ = true;
    // KWin 6 serves the script as /Scripting/ScriptN, KWin 5.27 as /N.
    const QString number = QString::number(loaded.arguments().front().toInt());
    // For script number 3 this tries /Scripting/Script3 and then /3. An error reply from the first
    // path is expected on the older KWin and just leads to the second.
    for (const QString& path : {QStringLiteral("/Scripting/Script") + number, QStringLiteral("/") + number}) {
        const QDBusMessage run = QDBusMessage::createMethodCall(
            kwinService, path, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
        if (bus_.call(run, QDBus::Block, scriptingTimeoutMs).type() == QDBusMessage::ReplyMessage) {
            qCDebug(tessadexDiagnostics, "KWin runs the agent script as %s", qPrintable(path));
            return true;
        }
    }
    error = "KWin loaded the agent script but did not run it";
    return false;
}

void KWinAgent::send(std::string command) {
    queued_.push_back(std::move(command));
    // With a poll held, the command leaves at once in a list of one. Without one it waits, and
    // commands sent meanwhile go out together, in order, at the next poll.
    if (heldPoll_) answerPoll();
}

bool KWinAgent::fromKWin(const QDBusMessage& message) {
    // A message carries its sender's unique bus name (such as :1.42), the same form in which the
    // owner is kept. The test for empty keeps an unknown owner from matching a message without a
    // sender.
    return !kwinOwner_.isEmpty() && message.service() == kwinOwner_;
}

void KWinAgent::poll(const QDBusMessage& message) {
    // A new poll replaces one still held (the agent's watchdog asked again).
    if (heldPoll_) bus_.send(std::exchange(heldPoll_, std::nullopt)->createReply(QStringLiteral("[]")));
    // The empty answer to the replaced poll loses no command: had one been queued, that poll would
    // have been answered already. Starting the timer again gives the new poll its full hold time.
    heldPoll_ = message;
    if (queued_.empty())
        pollExpiry_.start();
    else
        answerPoll();
}

void KWinAgent::answerPoll() {
    // Reached from the timer, from send() and from poll(). Stopping the timer here keeps an expiry
    // meant for this poll from cutting the next one short.
    pollExpiry_.stop();
    if (!heldPoll_) return;
    // The queue is emptied as the list is made, so a command is sent in one answer only. On expiry
    // the queue is empty and so is the list.
    const std::string list = commandList(std::exchange(queued_, {}));
    bus_.send(std::exchange(heldPoll_, std::nullopt)->createReply(QString::fromStdString(list)));
}

void KWinAgent::report(const QDBusMessage& message) {
    const QVariant argument = message.arguments().value(0);
    if (argument.typeId() != QMetaType::QString) return;
    // The bytes stay in this local while the parser views them; the messages it returns own their
    // strings, so they can outlive it in the timer below.
    const QByteArray text = argument.toString().toUtf8();
    auto parsed = parseAgentReport(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (parsed.empty()) {
        qCDebug(tessadexDiagnostics, "ignored a report of the KWin agent that holds no valid message");
        return;
    }
    // Handled on the main loop, outside the bus's dispatch, all in one go.
    QTimer::singleShot(0, endpoint_.get(), [this, messages = std::move(parsed)] {
        for (const auto& each : messages) messages_(each);
    });
}

bool KWinAgent::callScripting(const char* method, const QString& argument, QVariant* answer) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kwinService, scriptingPath, scriptingInterface, QString::fromLatin1(method));
    call << argument;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, scriptingTimeoutMs);
    // `answer` is written only on success and must not be null. An error, a timeout or a reply
    // without exactly one argument leaves it as it was.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
    *answer = reply.arguments().front();
    return true;
}

} // namespace tessadex::wayland
