/*
 * Shows update prompts in a single window that is built once and refilled for each prompt. show
 * sets every part afresh, replaces the buttons and passes the clicked choice to that prompt's
 * callback through the event loop. The window does not close itself on a choice; that is left to
 * hide or the next show.
 */
#include "platform/qt/update_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessadex::qt {

using platform::UpdateChoice;

UpdateWindow::UpdateWindow() = default;

UpdateWindow::Parts& UpdateWindow::parts() {
    if (parts_) return *parts_;
    parts_ = std::make_unique<Parts>(Parts{std::make_unique<QWidget>(), new QLabel, new QLabel, new QPlainTextEdit,
                                           new QProgressBar, new QHBoxLayout});
    Parts& p = *parts_;
    p.widget->setWindowTitle(QStringLiteral("Software Update"));
    p.widget->setObjectName(QStringLiteral("updateWindow"));
    QFont bold = p.heading->font();
    bold.setBold(true);
    p.heading->setFont(bold);
    // What a feed says is shown as text, never interpreted.
    p.heading->setTextFormat(Qt::PlainText);
    p.message->setTextFormat(Qt::PlainText);
    p.message->setWordWrap(true);
    p.notes->setReadOnly(true);
    p.notes->setObjectName(QStringLiteral("releaseNotes"));
    // An equal minimum and maximum make Qt show a moving busy bar without a percentage.
    p.progress->setRange(0, 0);
    // The layout belongs to the widget, and what is added to it becomes the widget's child. The
    // plain pointers in Parts are therefore valid as long as `widget` is and must not be deleted
    // separately.
    auto* layout = new QVBoxLayout(p.widget.get());
    layout->addWidget(p.heading);
    layout->addWidget(p.message);
    layout->addWidget(p.notes);
    layout->addWidget(p.progress);
    layout->addLayout(p.buttons);
    p.widget->resize(440, 300);
    return p;
}

UpdateWindow::~UpdateWindow() = default;

QString UpdateWindow::label(UpdateChoice choice) {
    switch (choice) {
    case UpdateChoice::install:
        return QStringLiteral("Install");
    case UpdateChoice::later:
        return QStringLiteral("Later");
    case UpdateChoice::skip:
        return QStringLiteral("Skip This Version");
    case UpdateChoice::restart:
        return QStringLiteral("Restart");
    case UpdateChoice::close:
        break;
    }
    // Shared by `close` and by any value without a case above.
    return QStringLiteral("Close");
}

void UpdateWindow::show(const platform::UpdatePrompt& prompt, std::function<void(UpdateChoice)> chosen) {
    Parts& p = parts();
    p.heading->setText(QString::fromStdString(prompt.heading));
    p.message->setText(QString::fromStdString(prompt.message));
    // Hidden when empty and shown again when not, since the previous prompt may have left it
    // either way.
    p.message->setVisible(!prompt.message.empty());
    p.notes->setPlainText(QString::fromStdString(prompt.notes));
    p.notes->setVisible(!prompt.notes.empty());
    p.progress->setVisible(prompt.busy);
    // takeAt hands over the item but not its widget, so both are deleted. For the stretch widget()
    // is null, and deleting null does nothing.
    while (QLayoutItem* item = p.buttons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    p.buttons->addStretch();
    // The buttons share one callback, and a queued choice keeps it alive even after the next
    // prompt has deleted those buttons.
    auto shared = std::make_shared<std::function<void(UpdateChoice)>>(std::move(chosen));
    QWidget* window = p.widget.get();
    for (const UpdateChoice choice : prompt.choices) {
        auto* button = new QPushButton(label(choice));
        // The buttons go with the next prompt; the choice runs after this click is handled.
        QObject::connect(button, &QPushButton::clicked, window, [window, shared, choice] {
            QMetaObject::invokeMethod(
                window, [shared, choice] { (*shared)(choice); }, Qt::QueuedConnection);
        });
        // The first choice is the one that Enter presses; an empty list never gets here, so
        // front() has an element.
        button->setDefault(choice == prompt.choices.front());
        p.buttons->addWidget(button);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void UpdateWindow::hide() {
    // Hiding before anything was shown does not build the widgets.
    if (parts_) parts_->widget->hide();
}

} // namespace tessadex::qt
