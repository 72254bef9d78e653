#include "platform/qt/update_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessadex::qt {

using platform::UpdateChoice;

UpdateWindow::UpdateWindow()
    : widget_(std::make_unique<QWidget>()), heading_(new QLabel), message_(new QLabel), notes_(new QPlainTextEdit),
      progress_(new QProgressBar), buttons_(new QHBoxLayout) {
    widget_->setWindowTitle(QStringLiteral("Software Update"));
    widget_->setObjectName(QStringLiteral("updateWindow"));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    // What a feed says is shown as text, never interpreted.
    heading_->setTextFormat(Qt::PlainText);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    notes_->setReadOnly(true);
    notes_->setObjectName(QStringLiteral("releaseNotes"));
    progress_->setRange(0, 0);
    auto* layout = new QVBoxLayout(widget_.get());
    layout->addWidget(heading_);
    layout->addWidget(message_);
    layout->addWidget(notes_);
    layout->addWidget(progress_);
    layout->addLayout(buttons_);
    widget_->resize(440, 300);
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
    return QStringLiteral("Close");
}

void UpdateWindow::show(const platform::UpdatePrompt& prompt, std::function<void(UpdateChoice)> chosen) {
    heading_->setText(QString::fromStdString(prompt.heading));
    message_->setText(QString::fromStdString(prompt.message));
    message_->setVisible(!prompt.message.empty());
    notes_->setPlainText(QString::fromStdString(prompt.notes));
    notes_->setVisible(!prompt.notes.empty());
    progress_->setVisible(prompt.busy);
    while (QLayoutItem* item = buttons_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    buttons_->addStretch();
    auto shared = std::make_shared<std::function<void(UpdateChoice)>>(std::move(chosen));
    for (const UpdateChoice choice : prompt.choices) {
        auto* button = new QPushButton(label(choice));
        // The buttons go with the next prompt; the choice runs after this click is handled.
        QObject::connect(button, &QPushButton::clicked, widget_.get(), [this, shared, choice] {
            QMetaObject::invokeMethod(
                widget_.get(), [shared, choice] { (*shared)(choice); }, Qt::QueuedConnection);
        });
        button->setDefault(choice == prompt.choices.front());
        buttons_->addWidget(button);
    }
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

void UpdateWindow::hide() { widget_->hide(); }

} // namespace tessadex::qt
