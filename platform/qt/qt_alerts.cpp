/*
 * Shows an alert in a message box that blocks until it is closed and reports the clicked button as
 * its index in the alert's titles.
 */
#include "platform/qt/qt_alerts.h"

#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace tessadex::qt {

std::size_t QtAlerts::runModal(const platform::Alert& alert) {
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Tessadex"));
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    // An alert without buttons still gets one, so the default button below exists.
    const std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    std::vector<QPushButton*> buttons;
    for (const auto& title : titles)
        buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    box.setDefaultButton(buttons.front());
    box.exec();
    // Matched by pointer, since the box may show its buttons in another order.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return i;
    return 0; // closed without a button: the default
}

} // namespace tessadex::qt
