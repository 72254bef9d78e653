#pragma once
// Tessadex's side of the agent that runs inside KWin: the session-bus service the
// agent's script calls, and the script's loading and unloading.
//
// A KWin script can call D-Bus but cannot serve it, so the agent long-polls: its
// `poll` call is answered once a command is pending (or, with an empty list, after a
// while without one, so a call is never left to time out). It reports events through
// `report`, a list of them in each call. Only the bus connection that owns org.kde.KWin is answered; anyone else
// gets an error. Each report is checked as untrusted input (agent_messages.h).

#include "platform/wayland/agent_messages.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::wayland {

class KWinAgent {
public:
    // The bus name, object and interface the agent's script calls.
    static constexpr const char* serviceName = "org.tessadex.Tessadex";
    static constexpr const char* objectPath = "/KWinAgent";
    static constexpr const char* interfaceName = "org.tessadex.KWinAgent";
    // The name KWin knows the script by: one script of that name runs at a time.
    static constexpr const char* scriptName = "tessadex-agent";

    // `messages` receives each valid message the agent reports, in the order it sent them.
    KWinAgent(QDBusConnection bus, std::function<void(const AgentMessage&)> messages);
    // Unloads the script.
    ~KWinAgent();
    KWinAgent(const KWinAgent&) = delete;
    KWinAgent& operator=(const KWinAgent&) = delete;

    // Whether KWin is on the session bus.
    static bool kwinPresent(const QDBusConnection& bus);

    // Takes the bus name, then loads the script at `script` into KWin and runs it: a
    // script of the same name left by an earlier run that did not end cleanly is
    // unloaded first, so one agent runs. On failure says why.
    bool start(const std::string& script, std::string& error);
    // Queues a command (agent_messages.h) for the agent's next poll.
    void send(std::string command);

private:
    class Endpoint;
    friend class Endpoint;

    // Whether the message comes from the connection that owns org.kde.KWin.
    bool fromKWin(const QDBusMessage& message);
    void poll(const QDBusMessage& message);
    void report(const QDBusMessage& message);
    // Answers the held poll with every queued command.
    void answerPoll();
    bool callScripting(const char* method, const QString& argument, QVariant* answer);

    QDBusConnection bus_;
    std::function<void(const AgentMessage&)> messages_;
    std::unique_ptr<Endpoint> endpoint_;
    std::optional<QDBusMessage> heldPoll_;
    std::vector<std::string> queued_;
    QTimer pollExpiry_;
    QString kwinOwner_;
    bool loaded_ = false;
};

} // namespace tessadex::wayland
