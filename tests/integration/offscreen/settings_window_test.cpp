// The settings window on Qt's offscreen platform: its tabs and their pages, menu bar and closing;
// and the lock and socket that keep one program per display.

#include "platform/posix/local_socket.h"
#include "platform/qt/application_shell.h"
#include "platform/qt/instance_guard.h"
#include "platform/qt/settings_window.h"
#include "settings/settings_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessadex::qt {
namespace {

// Checks the settings window and the guard that lets one program run per display. The window tests
// make the window through the application shell, reach its Qt widgets through the concrete type
// and set off actions by emitting signals. The guard tests claim a socket and a lock in a
// temporary folder and then talk to the socket from a second thread. That split is needed because
// requests block while they wait, and the guard answers from the event loop of the main thread,
// which has to keep running meanwhile.
const platform::SettingsWindowLook look{"Tessadex", 15, {900, 600}, {820, 520}, SettingsView::tabView()};

class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest() {
        shell.onTerminate([this] { ++terminations; });
        made = shell.createSettingsWindow(look);
    }

    // Casting to a reference throws std::bad_cast if the shell made another kind of window, so
    // callers have no null to check for.
    QtSettingsWindow& window() { return dynamic_cast<QtSettingsWindow&>(*made); }
    // The window's shortcut for the keys, as pressing them reaches it.
    QShortcut& shortcut(const QString& keys) {
        // findChildren looks through all levels below the window. When no shortcut has the key the
        // function throws, which fails the test, since a reference has no value for "not found".
        for (QShortcut* found : window().widget().findChildren<QShortcut*>()) {
            if (found->key() == QKeySequence(keys)) return *found;
        }
        throw std::runtime_error("no shortcut " + keys.toStdString());
    }

    // The window is declared last and so destroyed first, while the shell that made it still
    // exists.
    QtApplicationShell shell;
    int terminations = 0;
    std::unique_ptr<platform::SettingsWindow> made;
};

TEST_F(SettingsWindowTest, HoldsTheFourTabsInOrderWithTheirIcons) {
    const QStringList labels{"Layouts", "Displays", "App Rules", "General"};
    QTabWidget& tabs = window().tabs();
    // An assertion, because the loop uses the tab's index on the label list as well.
    ASSERT_EQ(tabs.count(), labels.size());
    for (int i = 0; i < tabs.count(); ++i) {
        SCOPED_TRACE(labels[i].toStdString());
        EXPECT_EQ(tabs.tabText(i), labels[i]);
        // Asks for an actual 16 by 16 picture, so an icon object that cannot be drawn fails too.
        EXPECT_FALSE(tabs.tabIcon(i).pixmap(16, 16).isNull());
    }
    EXPECT_EQ(window().widget().windowTitle(), "Tessadex");
    EXPECT_EQ(tabs.minimumSize(), QSize(800, 500));
    EXPECT_EQ(window().widget().centralWidget()->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
    window().makeKeyAndOrderFront();
    // Checked once the window is shown, when the layout has given the central widget its size. The
    // 900 by 600 belongs to the content, without the menu bar.
    EXPECT_EQ(window().widget().centralWidget()->size(), QSize(900, 600));
}

TEST_F(SettingsWindowTest, OnlyTheUsersChoiceOfATabIsAnnounced) {
    std::vector<std::size_t> chosen;
    window().setTabChosen([&](std::size_t index) { chosen.push_back(index); });
    // Moves the tab from code, which must not reach the callback. The list at the end therefore
    // holds 1 and no 3.
    window().selectTab(3);
    EXPECT_EQ(window().tabs().currentIndex(), 3);
    window().tabs().tabBar()->setCurrentIndex(1); // as a click does
    EXPECT_EQ(chosen, std::vector<std::size_t>{1});
}

TEST_F(SettingsWindowTest, ClosingTellsTheOwnerAndKeepsTheWindowForTheNextShowing) {
    int closings = 0;
    window().setWillClose([&] { ++closings; });
    window().makeKeyAndOrderFront();
    window().selectTab(2);
    // The native id is kept to show later that closing hid the same window and did not destroy and
    // remake it.
    const WId native = window().widget().winId();

    // Emits the shortcut's signal directly, so the test does not depend on keyboard focus.
    emit shortcut(QStringLiteral("Ctrl+W")).activated();
    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(window().widget().isVisible());

    window().makeKeyAndOrderFront();
    EXPECT_TRUE(window().widget().isVisible());
    EXPECT_EQ(window().widget().winId(), native);
    // The tab chosen before closing is still the current one, as the widgets were kept.
    EXPECT_EQ(window().tabs().currentIndex(), 2);

    window().widget().close(); // the window manager's close button
    EXPECT_EQ(closings, 2);
    EXPECT_FALSE(window().widget().isVisible());
}

TEST_F(SettingsWindowTest, CtrlQRunsTheTermination) {
    window().makeKeyAndOrderFront();
    // Goes from the shortcut to the shell, which calls the handler the fixture gave to
    // onTerminate.
    emit shortcut(QStringLiteral("Ctrl+Q")).activated();
    EXPECT_EQ(terminations, 1);
}

TEST(SettingsWindowPagesTest, EachTabHoldsThePageTheFactoryMadeForItOrAnEmptyOne) {
    QtApplicationShell shell;
    std::vector<std::size_t> asked;
    // Set before the window is created, because the pages are asked for during creation.
    shell.setPageFactory([&](std::size_t index) -> QWidget* {
        asked.push_back(index);
        if (index == 2) return nullptr;
        // Made without a parent; as a page of the tab widget the label then belongs to it and is
        // deleted with it.
        return new QLabel(QString::number(index));
    });
    const auto made = shell.createSettingsWindow(look);
    QTabWidget& tabs = dynamic_cast<QtSettingsWindow&>(*made).tabs();
    // One call per tab, in tab order, all made by the time createSettingsWindow returns.
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3}));
    ASSERT_EQ(tabs.count(), 4);
    for (int i = 0; i < tabs.count(); ++i) {
        SCOPED_TRACE(i);
        const auto* label = qobject_cast<QLabel*>(tabs.widget(i));
        if (i == 2) {
            EXPECT_EQ(label, nullptr);
            EXPECT_TRUE(tabs.widget(i)->children().isEmpty());
        } else {
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), QString::number(i));
        }
    }
}

TEST(InstanceGuardTest, NamesTheSocketAndTheLockForTheDisplayWithoutItsScreen) {
    struct Row {
        const char* display;
        const char* name;
    };
    // The screen is the part after the dot that follows the colon, so ":1.0" and ":1" share one
    // name, while the dot in the host name stays. A slash would split the file name into folders,
    // so it turns into an underscore.
    for (const Row& row : {Row{":1", "tessadex-:1"}, Row{":1.0", "tessadex-:1"},
                           Row{"host.example:10.2", "tessadex-host.example:10"}, Row{"a/b:0", "tessadex-a_b:0"}}) {
        SCOPED_TRACE(row.display);
        EXPECT_EQ(platform::socketFileName(row.display), std::string(row.name) + ".socket");
        EXPECT_EQ(platform::lockFileName(row.display), std::string(row.name) + ".lock");
    }
}

TEST(InstanceGuardTest, ASocketLeftByACrashedProgramDoesNotStopTheNext) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Making the guard claims nothing yet, but its socket path is already known, so the test can
    // occupy that path first.
    InstanceGuard guard(folder.path().toStdString(), ":1");
    // Bound, never listened on, and left behind, as by a program that crashed.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds. The structure starts zeroed, so the path
    // keeps its closing zero.
    std::strncpy(address.sun_path, guard.socketPath().c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file, and closing the descriptor afterwards does not remove it.
    // The guard therefore finds the path taken with no program behind it.
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);

    std::string error;
    EXPECT_EQ(guard.claim(error), InstanceGuard::Claim::first);
    EXPECT_TRUE(error.empty()) << error;

    const platform::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM, 0));
    // Connecting to a socket that is bound but not listening is refused, so success shows that
    // claim() put a listening one in place. The kernel completes the connection without waiting
    // for an accept.
    EXPECT_EQ(::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << "now listening";
}

// Runs the event loop, for both ends of a socket in this process, until `done` or
// the deadline.
bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Twice the guard's own deadline, so that a request which runs into that deadline can
        // still finish before the test gives up.
        if (clock.elapsed() > 2 * InstanceGuard::deadlineMs) return false;
        // Works for at most 10 ms per round, so that `done` and the clock are looked at again
        // soon. With nothing pending it returns at once.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs `work` on a thread while this one serves the socket; true once it finished.
bool whileServing(const std::function<void()>& work) {
    // Written by the worker and read by this thread, so it has to be atomic. It is set after
    // work() returns, so whatever the work stored is visible here once the flag reads true.
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        work();
        finished = true;
    });
    const bool inTime = pumpUntil([&] { return finished.load(); });
    // Joins even when the time ran out, and then waits for as long as the work takes. The work
    // must therefore end by itself, as a request with a time limit does.
    worker.join();
    return inTime;
}

// The folder is declared before the guard, so it exists when the guard takes its path and is
// removed after the guard has gone.
struct Listening {
    QTemporaryDir folder;
    InstanceGuard guard{folder.path().toStdString(), ":1"};
    Listening() {
        std::string error;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which
        // GoogleTest does not support in constructors.
        EXPECT_EQ(guard.claim(error), InstanceGuard::Claim::first) << error;
    }
    // The one-line answer to a request, without its newline; none when it did not come.
    std::optional<std::string> answerTo(const std::string& request) {
        std::optional<std::string> answer;
        std::string error;
        // ask() blocks until the answer or its 2000 ms limit, so it runs on the worker while this
        // thread answers. The lambda may hold references to the locals, because whileServing joins
        // the worker before it returns.
        EXPECT_TRUE(whileServing([&] { answer = platform::ask(guard.socketPath(), request, 2000, error); }));
        return answer;
    }
};

TEST(InstanceGuardTest, AnswersReopenAndAnyOtherRequestWithAnError) {
    Listening listening;
    int reopened = 0;
    listening.guard.onReopen([&] { ++reopened; });
    // The last request has 5000 characters and no newline, so its error has to come from the
    // length before a full line has arrived. The one before it has a tab in the middle, which the
    // guard does not take as text.
    struct Row {
        std::string request;
        const char* answer;
        int reopened;
    } rows[] = {
        {"reopen\n", "ok", 1},
        {"quit\n", "error: unknown request", 0},
        {"sync\n", "error: unknown request", 0}, // nobody handles sync here
        {"re\topen\n", "error: a request is one line of text", 0},
        {std::string(5000, 'x'), "error: a request is at most 4096 bytes", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request.substr(0, 20));
        // Set back for each row, so that the count from the first request does not carry over.
        reopened = 0;
        EXPECT_EQ(listening.answerTo(row.request), std::optional<std::string>(row.answer));
        EXPECT_EQ(reopened, row.reopened);
    }
}

TEST(InstanceGuardTest, AnswersSyncOnlyOnceTheProgramHasCaughtUp) {
    Listening listening;
    std::function<void()> catchUp;
    InstanceGuard::SyncDepth asked{};
    // Keeps the completion callback and does not call it, which lets the test decide when the
    // program counts as caught up.
    listening.guard.onSync([&](InstanceGuard::SyncDepth depth, std::function<void()> done) {
        asked = depth;
        catchUp = std::move(done);
    });
    const std::pair<const char*, InstanceGuard::SyncDepth> rows[] = {
        {"sync\n", InstanceGuard::SyncDepth::delayedWork},
        {"sync events\n", InstanceGuard::SyncDepth::events},
    };
    for (const auto& [request, depth] : rows) {
        SCOPED_TRACE(request);
        // Cleared so that the wait below ends with this round's request and not with the callback
        // left from the last one.
        catchUp = nullptr;
        std::atomic<bool> answered = false;
        std::optional<std::string> answer;
        // Copies the request into the lambda under its own name; C++17 does not let a lambda
        // capture a structured binding directly.
        std::thread asker([&, request = request] {
            std::string error;
            answer = platform::ask(listening.guard.socketPath(), request, 2 * InstanceGuard::deadlineMs, error);
            answered = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return bool(catchUp); }));
        EXPECT_EQ(asked, depth);
        EXPECT_FALSE(answered) << "answered before catching up";
        // Nothing has been sent back until now, and this call is what releases the answer to the
        // waiting thread.
        catchUp();
        EXPECT_TRUE(pumpUntil([&] { return answered.load(); }));
        asker.join();
        // Read after the join, so the other thread can no longer be writing the answer.
        EXPECT_EQ(answer, std::optional<std::string>("synced"));
    }
}

TEST(InstanceGuardTest, ASecondStartAsksTheFirstToReopenAndTheLockEndsWithTheFirst) {
    // Held by a pointer, so that the test can end the first program's guard at a moment of its
    // choosing.
    auto listening = std::make_unique<Listening>();
    int reopened = 0;
    listening->guard.onReopen([&] { ++reopened; });
    const std::string folder = listening->folder.path().toStdString();
    {
        // ":1.0" is another way to write display ":1", so both guards compete for the same lock
        // and socket.
        InstanceGuard second(folder, ":1.0");
        std::string error;
        InstanceGuard::Claim claim{};
        // The second claim talks to the first guard, which answers from this thread's event loop,
        // so the claim has to run on the other thread.
        EXPECT_TRUE(whileServing([&] { claim = second.claim(error); }));
        EXPECT_EQ(claim, InstanceGuard::Claim::reopenedRunning) << error;
        EXPECT_EQ(reopened, 1);
    }
    // The folder would otherwise be deleted together with the first guard, and the next claim has
    // to happen in the same one. The test removes it by hand at the end.
    listening->folder.setAutoRemove(false);
    listening.reset();
    InstanceGuard next(folder, ":1");
    std::string error;
    EXPECT_EQ(next.claim(error), InstanceGuard::Claim::first) << error;
    QDir(QString::fromStdString(folder)).removeRecursively();
}

TEST(InstanceGuardTest, TheSocketFolderIsTheRuntimeFolderOnlyWhenItIsPrivate) {
    // Kept apart from the value, because qgetenv gives an empty array both for an unset variable
    // and for an empty one.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const std::string fallback = "/tmp/tessadex-" + std::to_string(::getuid());
    // Mode 0700 leaves access to the owner alone. 0755 lets everyone read and enter, and 0770
    // opens the folder to the group, so both lead to the fallback.
    for (const auto& [mode, expected] : {std::pair<mode_t, bool>{0700, true}, {0755, false}, {0770, false}}) {
        SCOPED_TRACE(mode);
        QTemporaryDir runtime;
        ASSERT_TRUE(runtime.isValid());
        // chmod sets the bits exactly, whereas the mode given when a folder is created is cut down
        // by the umask.
        ASSERT_EQ(::chmod(runtime.path().toLocal8Bit().constData(), mode), 0);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        std::string error;
        EXPECT_EQ(platform::privateRuntimeFolder(error), expected ? runtime.path().toStdString() : fallback) << error;
    }
    if (wasSet)
        qputenv("XDG_RUNTIME_DIR", saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

TEST(InstanceGuardTest, APeerOfAnotherUserIsToldApart) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // This process made both ends, so the peer runs as the same user.
    EXPECT_TRUE(platform::peerIsThisUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    // Changing to another user with setuid takes root, so the rest can run just there.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";

    // A server of another user: the socket is bound here, and listened on by a child
    // that has become that user, whose credentials the socket then carries.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("other.socket")).toStdString();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const platform::UniqueFd server(::socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_EQ(::bind(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    int ready[2];
    // The pipe tells the parent when the child is listening. Without it the request could arrive
    // too early and be refused for the wrong reason.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves this branch by a signal or by _exit, so it does not go on with the test or
    // run the parent's cleanup, such as removing the folder.
    if (child == 0) {
        const char byte = 1;
        // The group has to change first, because after setuid the process no longer has the right
        // to do it. Each step runs only if the one before it worked.
        const bool listening = ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::listen(server.get(), 1) == 0;
        if (listening && ::write(ready[1], &byte, 1) == 1) {
            for (;;) ::pause(); // until the parent ends it
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own writing end, so if the child exits without writing, this read
    // returns 0 and does not wait for ever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child listens";
    std::string error;
    EXPECT_EQ(platform::ask(path, "reopen\n", 1000, error), std::nullopt);
    // The child neither accepts nor answers, so the text of the error shows that the refusal came
    // from the check of the peer's user and not from the time limit.
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
} // namespace tessadex::qt
