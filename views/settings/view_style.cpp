/*
 * Supplies the desktop's caption font and dims a widget's text through its own palette.
 */
#include "views/settings/view_style.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace tessadex::views {

QFont captionFont() { return QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont); }

void useSecondaryText(QWidget& widget) {
    QPalette palette = widget.palette();
    // Labels draw with WindowText, entry fields with Text, so both take the placeholder colour.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    palette.setColor(QPalette::Text, palette.color(QPalette::PlaceholderText));
    widget.setPalette(palette);
}

} // namespace tessadex::views
