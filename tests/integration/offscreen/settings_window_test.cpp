// The settings window on Qt's offscreen platform: its tabs and their pages, menu bar and closing;
// and the naming and start of the socket that keeps one program per display.

#include "app/main_menu.h"
#include "platform/qt/application_shell.h"
#include "platform/qt/settings_window.h"
#include "platform/qt/single_instance.h"
#include "settings/settings_view.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessadex::qt {
namespace {

const platform::SettingsWindowLook look{"Tessadex", 15, {900, 600}, {820, 520}, SettingsView::tabView()};

class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest() {
        shell.setMainMenu(makeMainMenu());
        shell.onTerminate([this] { ++terminations; });
        made = shell.createSettingsWindow(look);
    }

    QtSettingsWindow& window() { return dynamic_cast<QtSettingsWindow&>(*made); }
    QAction& menuAction(const QString& menu, const QString& title) {
        for (QAction* submenu : window().widget().menuBar()->actions()) {
            if (submenu->text() != menu) continue;
            for (QAction* action : submenu->menu()->actions()) {
                if (action->text() == title) return *action;
            }
        }
        throw std::runtime_error("no menu entry " + title.toStdString());
    }

    QtApplicationShell shell;
    int terminations = 0;
    std::unique_ptr<platform::SettingsWindow> made;
};

TEST_F(SettingsWindowTest, HoldsTheFourTabsInOrderWithTheirIcons) {
    const QStringList labels{"Layouts", "Displays", "App Rules", "General"};
    QTabWidget& tabs = window().tabs();
    ASSERT_EQ(tabs.count(), labels.size());
    for (int i = 0; i < tabs.count(); ++i) {
        SCOPED_TRACE(labels[i].toStdString());
        EXPECT_EQ(tabs.tabText(i), labels[i]);
        EXPECT_FALSE(tabs.tabIcon(i).pixmap(16, 16).isNull());
    }
    EXPECT_EQ(window().widget().windowTitle(), "Tessadex");
    EXPECT_EQ(tabs.minimumSize(), QSize(800, 500));
    EXPECT_EQ(window().widget().centralWidget()->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
    window().makeKeyAndOrderFront();
    EXPECT_EQ(window().widget().centralWidget()->size(), QSize(900, 600));
}

TEST_F(SettingsWindowTest, TheMenuBarHoldsTheMainMenuWithItsShortcuts) {
    struct Row {
        QString menu;
        QString title;
        QString keys;
    };
    const std::vector<Row> rows{
        {"Tessadex", "Hide Tessadex", "Ctrl+H"}, {"Tessadex", "Quit Tessadex", "Ctrl+Q"}, {"Edit", "Undo", "Ctrl+Z"},
        {"Edit", "Redo", "Ctrl+Shift+Z"},        {"Edit", "Select All", "Ctrl+A"},        {"Window", "Close", "Ctrl+W"},
        {"Window", "Minimise", "Ctrl+M"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_EQ(menuAction(row.menu, row.title).shortcut(), QKeySequence(row.keys));
    }
}

TEST_F(SettingsWindowTest, OnlyTheUsersChoiceOfATabIsAnnounced) {
    std::vector<std::size_t> chosen;
    window().setTabChosen([&](std::size_t index) { chosen.push_back(index); });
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
    const WId native = window().widget().winId();

    menuAction("Window", "Close").trigger();
    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(window().widget().isVisible());

    window().makeKeyAndOrderFront();
    EXPECT_TRUE(window().widget().isVisible());
    EXPECT_EQ(window().widget().winId(), native);
    EXPECT_EQ(window().tabs().currentIndex(), 2);

    window().widget().close(); // the window manager's close button
    EXPECT_EQ(closings, 2);
    EXPECT_FALSE(window().widget().isVisible());
}

TEST_F(SettingsWindowTest, QuitRunsTheTerminationAndAccessoryWithdrawsTheWindow) {
    window().makeKeyAndOrderFront();
    menuAction("Tessadex", "Quit Tessadex").trigger();
    EXPECT_EQ(terminations, 1);

    shell.setActivationPolicy(platform::ActivationPolicy::regular);
    EXPECT_TRUE(window().widget().isVisible());
    shell.setActivationPolicy(platform::ActivationPolicy::accessory);
    EXPECT_FALSE(window().widget().isVisible());
}

TEST_F(SettingsWindowTest, EditEntriesActOnTheFocusedControl) {
    auto* field = new QLineEdit(QStringLiteral("zones"));
    auto* layout = new QVBoxLayout(window().tabs().widget(0));
    layout->addWidget(field);
    window().makeKeyAndOrderFront();
    QApplication::setActiveWindow(&window().widget());
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    menuAction("Edit", "Select All").trigger();
    EXPECT_EQ(field->selectedText(), "zones");
    menuAction("Edit", "Cut").trigger();
    EXPECT_EQ(field->text(), "");
    menuAction("Edit", "Undo").trigger();
    EXPECT_EQ(field->text(), "zones");
}

TEST(SettingsWindowPagesTest, EachTabHoldsThePageTheFactoryMadeForItOrAnEmptyOne) {
    QtApplicationShell shell;
    std::vector<std::size_t> asked;
    shell.setPageFactory([&](std::size_t index) -> QWidget* {
        asked.push_back(index);
        if (index == 2) return nullptr;
        return new QLabel(QString::number(index));
    });
    const auto made = shell.createSettingsWindow(look);
    QTabWidget& tabs = dynamic_cast<QtSettingsWindow&>(*made).tabs();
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

TEST(SingleInstanceTest, NamesTheSocketForTheDisplayWithoutItsScreen) {
    struct Row {
        const char* display;
        const char* name;
    };
    for (const Row& row :
         {Row{":1", "tessadex-:1.socket"}, Row{":1.0", "tessadex-:1.socket"},
          Row{"host.example:10.2", "tessadex-host.example:10.socket"}, Row{"a/b:0", "tessadex-a_b:0.socket"}}) {
        SCOPED_TRACE(row.display);
        EXPECT_EQ(SingleInstance::socketName(QString::fromLatin1(row.display)), QString::fromLatin1(row.name));
    }
}

TEST(SingleInstanceTest, ASocketLeftByACrashedProgramDoesNotStopTheNext) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("tessadex-:1.socket"));
    // Bound, never listened on, and left behind, as by a program that crashed.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);

    SingleInstance instance(path);
    QString error;
    EXPECT_EQ(instance.claim(error), SingleInstance::Claim::first);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    QLocalSocket probe;
    probe.connectToServer(path);
    EXPECT_TRUE(probe.waitForConnected(SingleInstance::deadlineMs)) << "now listening";
}

// Runs the event loop, for both ends of a socket in this process, until `done` or
// the deadline.
bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 2 * SingleInstance::deadlineMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Listening {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("tessadex-:1.socket"));
    SingleInstance instance{path};
    Listening() {
        QString error;
        EXPECT_EQ(instance.claim(error), SingleInstance::Claim::first) << error.toStdString();
    }
};

// What a peer gets back for one request line: the answer, then the end of the connection.
QByteArray answerTo(const QString& path, const QByteArray& request) {
    QLocalSocket client;
    client.connectToServer(path);
    EXPECT_TRUE(client.waitForConnected(SingleInstance::deadlineMs));
    client.write(request);
    QByteArray answer;
    EXPECT_TRUE(pumpUntil([&] {
        answer += client.readAll();
        return client.state() == QLocalSocket::UnconnectedState;
    })) << "the connection ends after "
        << request.toStdString();
    return answer;
}

TEST(SingleInstanceTest, AnswersReopenAndEndsAnyOtherRequestUnanswered) {
    Listening listening;
    int reopened = 0;
    listening.instance.onReopen([&] { ++reopened; });
    struct Row {
        const char* request;
        const char* answer;
        int reopened;
    } rows[] = {
        {"reopen\n", "ok\n", 1},
        {"quit\n", "", 0},
        {"sync\n", "", 0}, // nobody handles sync here
        {"reopen", "", 0}, // never a whole line
        {"0123456789abcdefghij", "", 0},
    };
    for (const Row& row : rows) {
        reopened = 0;
        EXPECT_EQ(answerTo(listening.path, row.request), QByteArray(row.answer)) << row.request;
        EXPECT_EQ(reopened, row.reopened) << row.request;
    }
}

TEST(SingleInstanceTest, AnswersSyncOnlyOnceTheProgramHasCaughtUp) {
    Listening listening;
    std::function<void()> catchUp;
    SingleInstance::SyncDepth asked{};
    listening.instance.onSync([&](SingleInstance::SyncDepth depth, std::function<void()> done) {
        asked = depth;
        catchUp = std::move(done);
    });
    const std::pair<const char*, SingleInstance::SyncDepth> rows[] = {
        {"sync\n", SingleInstance::SyncDepth::delayedWork},
        {"sync events\n", SingleInstance::SyncDepth::events},
    };
    for (const auto& [request, depth] : rows) {
        catchUp = nullptr;
        QLocalSocket client;
        client.connectToServer(listening.path);
        ASSERT_TRUE(client.waitForConnected(SingleInstance::deadlineMs));
        client.write(request);
        ASSERT_TRUE(pumpUntil([&] { return bool(catchUp); })) << request;
        EXPECT_EQ(asked, depth) << request;
        EXPECT_EQ(client.bytesAvailable(), 0) << "answered before catching up";
        catchUp();
        QByteArray answer;
        ASSERT_TRUE(pumpUntil([&] {
            answer += client.readAll();
            return answer.endsWith('\n');
        })) << request;
        EXPECT_EQ(answer, QByteArray("synced\n")) << request;
    }
}

TEST(SingleInstanceTest, TheSocketFolderIsTheRuntimeFolderWhenThereIsOne) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QString error;
    EXPECT_EQ(SingleInstance::socketFolder(error), runtime.path());
    if (wasSet)
        qputenv("XDG_RUNTIME_DIR", saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace tessadex::qt
