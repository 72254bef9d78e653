#pragma once
// The update component's own small window: a heading, a sentence, the release
// notes as plain text, a progress bar while busy, and the buttons of the moment.

#include "platform/updates.h"

#include <QWidget>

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
    QWidget& widget() { return *widget_; }
    // A button's text.
    static QString label(platform::UpdateChoice choice);

private:
    std::unique_ptr<QWidget> widget_;
    QLabel* heading_;
    QLabel* message_;
    QPlainTextEdit* notes_;
    QProgressBar* progress_;
    QHBoxLayout* buttons_;
};

} // namespace tessadex::qt
