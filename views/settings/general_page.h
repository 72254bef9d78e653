#pragma once
// The General tab's page: a grouped form over the tab's logic. It shows what the
// logic says, hands each user action to it, and draws afresh when the logic
// announces a change; while it is on screen the logic polls.

#include "settings/general_tab.h"

#include <QWidget>

#include <cstddef>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;

namespace tessadex::views {

class GeneralPage : public QWidget {
public:
    explicit GeneralPage(GeneralTab& tab, QWidget* parent = nullptr);
    ~GeneralPage() override;
    GeneralPage(const GeneralPage&) = delete;
    GeneralPage& operator=(const GeneralPage&) = delete;

    // The reset confirmation while it shows, else none.
    QMessageBox* resetConfirmation() const { return confirmation_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* permissionSection();
    QWidget* draggingSection();
    QWidget* zonesSection();
    QWidget* shortcutsSection();
    QWidget* updatesSection();
    QWidget* appSection();
    void render();
    // Every change of a switch or picker is the user's, made with the pointer, the
    // keys or through the accessibility interface: render() sets them quietly.
    void choose(int index, void (GeneralTab::*choice)(std::size_t));
    void askToReset();

    GeneralTab& tab_;
    QLabel* permissionIcon_ = nullptr;
    QLabel* permissionHeadline_ = nullptr;
    QLabel* permissionDetail_ = nullptr;
    QCheckBox* dragEnabled_ = nullptr;
    QComboBox* dragModifier_ = nullptr;
    QComboBox* gap_ = nullptr;
    QComboBox* shortcutKeys_ = nullptr;
    std::vector<QLabel*> shortcutRows_; // the keys of each of GeneralTab::shortcuts
    QCheckBox* autoCheck_ = nullptr;
    QCheckBox* autoInstall_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    QLabel* loginError_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
};

} // namespace tessadex::views
