#pragma once
// What the settings pages share in how they show things: the system's texts as Qt
// strings, the small caption font and the secondary text colour.

#include <QFont>
#include <QString>

#include <string>
#include <string_view>

class QWidget;

namespace tessadex::views {

inline QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The desktop's small font, for captions and status lines.
QFont captionFont();
// Shows the widget's text in the secondary text colour.
void useSecondaryText(QWidget& widget);

} // namespace tessadex::views
