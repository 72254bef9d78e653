#pragma once
// The settings window as a Qt main window: the main menu in its menu bar and a tab
// widget, inset from its edges, with one page per tab-bar item. Closing it hides
// it; the window and its pages stay for the next showing.
//
// The pages come from whoever builds the program, through a page factory: this
// layer knows the tab bar, not what the tabs show.

#include "platform/application_shell.h"

#include <QIcon>
#include <QMainWindow>
#include <QMetaObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QTabWidget;
class QWidget;

namespace tessadex::qt {

// Makes the page of a tab-bar item, by its index; the window takes it. None leaves
// the page empty.
using PageFactory = std::function<QWidget*(std::size_t tabIndex)>;

// The icon of a tab-bar item: the desktop theme's icon for it, or one we draw.
QIcon tabIcon(const std::string& systemImage);

// The settings window's widget; the shell finds the program's settings windows by
// this type.
class SettingsMainWindow : public QMainWindow {
public:
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

class QtSettingsWindow : public platform::SettingsWindow {
public:
    // `terminate` is what Ctrl+Q does.
    QtSettingsWindow(const platform::SettingsWindowLook& look, std::function<void()> terminate,
                     const PageFactory& pages = {});
    ~QtSettingsWindow() override;
    QtSettingsWindow(const QtSettingsWindow&) = delete;
    QtSettingsWindow& operator=(const QtSettingsWindow&) = delete;

    void center() override;
    void makeKeyAndOrderFront() override;
    void selectTab(std::size_t index) override;
    void setTabChosen(std::function<void(std::size_t)> handler) override { tabChosen_ = std::move(handler); }
    void setWillClose(std::function<void()> handler) override { window_.willClose = std::move(handler); }

    SettingsMainWindow& widget() { return window_; }
    QTabWidget& tabs() { return *tabs_; }

private:
    std::function<void()> terminate_;
    std::function<void(std::size_t)> tabChosen_;
    SettingsMainWindow window_;
    QTabWidget* tabs_; // owned by the window
    QMetaObject::Connection tabConnection_;
};

} // namespace tessadex::qt
