#pragma once
// The update component's own small window: a heading, a sentence, the release
// notes as plain text, a progress bar while busy, and the buttons of the moment.

#include "platform/updates.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QHBoxLayout;

namespace tessadex::qt {

class UpdateWindow : public platform::UpdateWindow {
public:
    UpdateWindow();
    ~UpdateWindow() override;
    void show(const platform::UpdatePrompt& prompt, std::function<void(platform::UpdateChoice)> chosen) override;
    void hide() override;

    // The window, for tests.
    QWidget& widget() { return *parts().widget; }
    // A button's text.
    static QString label(platform::UpdateChoice choice);

private:
    // The widgets, made when the window is first needed: most runs never show it,
    // and its text view would cost the start more than anything else of ours.
    struct Parts {
        std::unique_ptr<QWidget> widget;
        QLabel* heading;
        QLabel* message;
        QPlainTextEdit* notes;
        QProgressBar* progress;
        QHBoxLayout* buttons;
    };
    Parts& parts();

    std::unique_ptr<Parts> parts_;
};

} // namespace tessadex::qt
