#pragma once
// The layout editor on screen: the name field and the preview shapes, the zone
// canvas at the chosen shape, and the zone commands with the status line. It shows
// the editor's state and hands it what the user does.

#include "settings/layout_editor.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessadex::views {

class ZoneCanvasWidget;

class LayoutEditorView : public QWidget {
public:
    explicit LayoutEditorView(QWidget* parent = nullptr);

    // The editor shown; the view follows it until the next call.
    void setEditor(LayoutEditor* editor);
    // Shows the editor's state as it is now.
    void refresh();

    QLineEdit& nameField() { return *name_; }
    QAbstractButton& previewSegment(std::size_t index) { return *segments_[index]; }
    ZoneCanvasWidget& canvas() { return *canvas_; }
    QPushButton& addZoneButton() { return *addZone_; }
    QPushButton& splitVerticalButton() { return *splitVertical_; }
    QPushButton& splitHorizontalButton() { return *splitHorizontal_; }
    QPushButton& deleteZoneButton() { return *deleteZone_; }
    QLabel& status() { return *status_; }
    // The controls in reading order, which the keyboard follows.
    std::vector<QWidget*> focusOrder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a command of the editor, then shows its result.
    void run(const std::function<void(LayoutEditor&)>& command);
    void placeCanvas();

    LayoutEditor* editor_ = nullptr;
    QLineEdit* name_;
    std::array<QAbstractButton*, LayoutEditor::aspects.size()> segments_{};
    QWidget* canvasArea_;
    ZoneCanvasWidget* canvas_;
    QPushButton* addZone_;
    QPushButton* splitVertical_;
    QPushButton* splitHorizontal_;
    QPushButton* deleteZone_;
    QLabel* status_;
};

} // namespace tessadex::views
