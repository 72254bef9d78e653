/*
 * Turns what the user does into calls on a LayoutEditor and shows the result. Signals from the
 * name field, the buttons and the preview shapes go through run(), which executes one command and
 * then calls refresh() to copy the editor's state back into the controls. The canvas widget works
 * on the editor's own canvas and only reports that something happened, which leads to the same
 * refresh(). The editor is a bare pointer, so setEditor() must be given another one or null before
 * the current one goes away.
 */
#include "views/settings/layout_editor_view.h"

#include "views/settings/page_controls.h"
#include "views/settings/view_style.h"
#include "views/settings/zone_canvas_widget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <vector>

namespace tessadex::views {

namespace {

constexpr int nameFieldMaxWidth = 280;
constexpr int previewWidth = 260;

QPushButton* button(std::string_view label, std::string_view tooltip = {}) {
    auto* made = new QPushButton(qtext(label));
    if (!tooltip.empty()) made->setToolTip(qtext(tooltip));
    return made;
}

} // namespace

// Most controls start without a parent and get one when they join the layouts below. canvas_ is a
// plain child of canvasArea_ and sits in no layout, so the header must declare canvasArea_ first:
// members are initialised in that order.
LayoutEditorView::LayoutEditorView(QWidget* parent)
    : QWidget(parent), name_(new QLineEdit), canvasArea_(new QWidget), canvas_(new ZoneCanvasWidget(canvasArea_)),
      addZone_(button(LayoutEditor::addZoneLabel)),
      splitVertical_(button(LayoutEditor::splitVerticalLabel, LayoutEditor::splitVerticalTooltip)),
      splitHorizontal_(button(LayoutEditor::splitHorizontalLabel, LayoutEditor::splitHorizontalTooltip)),
      deleteZone_(button(LayoutEditor::deleteZoneLabel)), status_(new QLabel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Name and preview shape.
    auto* top = new QHBoxLayout;
    name_->setPlaceholderText(qtext(LayoutEditor::namePlaceholder));
    // A placeholder is gone once there is a name: screen readers need a name of their own.
    name_->setAccessibleName(qtext(LayoutEditor::namePlaceholder));
    name_->setMaximumWidth(nameFieldMaxWidth);
    name_->setMaxLength(LayoutEditor::nameMaxLength);
    top->addWidget(name_, 1);
    top->addStretch(0);
    auto* preview = new QWidget;
    preview->setAccessibleName(qtext(LayoutEditor::previewLabel));
    preview->setFixedWidth(previewWidth);
    auto* segmentsRow = new QHBoxLayout(preview);
    segmentsRow->setContentsMargins(0, 0, 0, 0);
    segmentsRow->setSpacing(0);
    auto* group = new QButtonGroup(this);
    for (std::size_t i = 0; i < LayoutEditor::aspects.size(); ++i) {
        auto* segment = new QPushButton(qtext(LayoutEditor::aspects[i].label));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The id is the index into LayoutEditor::aspects, from which the idClicked handler looks
        // up the ratio.
        group->addButton(segment, static_cast<int>(i));
        segmentsRow->addWidget(segment);
        segments_[i] = segment;
    }
    auto* previewLabel = new QLabel(qtext(LayoutEditor::previewLabel));
    previewLabel->setBuddy(preview);
    top->addWidget(previewLabel);
    top->addWidget(preview);
    column->addLayout(top);

    // The canvas takes the rest of the space, at the preview's shape.
    canvasArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // No layout manages the canvas inside this area, so the filter has to notice when the area is
    // resized.
    canvasArea_->installEventFilter(this);
    column->addWidget(canvasArea_, 1);

    // Zone commands and the status line.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    for (QPushButton* command : {addZone_, splitVertical_, splitHorizontal_, deleteZone_}) bottom->addWidget(command);
    // The status line takes the space left, its text at the right end, wrapped when
    // the window is too narrow for the hint.
    status_->setFont(captionFont());
    useSecondaryText(*status_);
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bottom->addWidget(status_, 1);
    column->addLayout(bottom);

    // Every change of the text is the user's, typed or set through the accessibility
    // interface: refresh() sets it with the signals blocked.
    QObject::connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        run([&](LayoutEditor& editor) { editor.setName(text.toStdString()); });
    });
    QObject::connect(group, &QButtonGroup::idClicked, this, [this](int index) {
        run([&](LayoutEditor& editor) {
            editor.setAspect(LayoutEditor::aspects[static_cast<std::size_t>(index)].ratio);
        });
        // refresh() leaves the canvas geometry alone, so a new aspect needs this extra step.
        placeCanvas();
    });
    QObject::connect(addZone_, &QPushButton::clicked, this, [this] { run([](LayoutEditor& e) { e.addZone(); }); });
    QObject::connect(splitVertical_, &QPushButton::clicked, this,
                     [this] { run([](LayoutEditor& e) { e.split(true); }); });
    QObject::connect(splitHorizontal_, &QPushButton::clicked, this,
                     [this] { run([](LayoutEditor& e) { e.split(false); }); });
    QObject::connect(deleteZone_, &QPushButton::clicked, this,
                     [this] { run([](LayoutEditor& e) { e.deleteZone(); }); });
    canvas_->onInteraction([this] { refresh(); });

    setFocusOrder(focusOrder());
}

std::vector<QWidget*> LayoutEditorView::focusOrder() const {
    std::vector<QWidget*> order{name_};
    order.insert(order.end(), segments_.begin(), segments_.end());
    order.insert(order.end(), {canvas_, addZone_, splitVertical_, splitHorizontal_, deleteZone_});
    return order;
}

// LayoutsPage calls this on each of its refreshes, often with the same editor. With null the
// canvas is detached and the two calls at the end return at once, so the controls keep their last
// values.
void LayoutEditorView::setEditor(LayoutEditor* editor) {
    editor_ = editor;
    canvas_->setCanvas(editor ? &editor->canvas() : nullptr);
    placeCanvas();
    refresh();
}

// The command has finished when this returns, so callers may capture locals such as the typed text
// by reference.
void LayoutEditorView::run(const std::function<void(LayoutEditor&)>& command) {
    if (!editor_) return;
    command(*editor_);
    refresh();
}

void LayoutEditorView::refresh() {
    if (!editor_) return;
    const QString name = QString::fromStdString(editor_->name());
    // setText() moves the cursor to the end, so the text is replaced only when it differs. Without
    // the blocker the write would come back as textChanged and call setName() again.
    if (name_->text() != name) {
        const QSignalBlocker quiet(name_);
        name_->setText(name);
    }
    // The group is exclusive and ignores unchecking its checked button; checking the new one is
    // what releases the old. setChecked() does not emit idClicked, so this loop starts no command.
    for (std::size_t i = 0; i < segments_.size(); ++i)
        segments_[i]->setChecked(LayoutEditor::aspects[i].ratio == editor_->aspect());
    const bool canSplit = editor_->canSplit();
    splitVertical_->setEnabled(canSplit);
    splitHorizontal_->setEnabled(canSplit);
    deleteZone_->setEnabled(editor_->canDeleteZone());
    // The readout's digits keep their places as the zone moves.
    QFont statusFont = captionFont();
    // Only the family changes, so the readout keeps the size of the caption font.
    if (editor_->selectedIndex()) {
        statusFont.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    }
    status_->setFont(statusFont);
    status_->setText(QString::fromStdString(editor_->status()));
    canvas_->refresh();
}

void LayoutEditorView::placeCanvas() {
    if (!editor_) return;
    const Size fitted =
        editor_->canvasSize({static_cast<double>(canvasArea_->width()), static_cast<double>(canvasArea_->height())});
    // The editor computes the fitting size in fractions, and the widget needs whole pixels: a
    // height of 449.6 becomes 450, and the top edge goes 225 above the area's centre.
    const QSize size(qRound(fitted.width), qRound(fitted.height));
    const QRect area = canvasArea_->rect();
    canvas_->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

// The area already has its new size when the resize event arrives, so placeCanvas() can read it.
// The event is passed on to the base class and not swallowed.
bool LayoutEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvasArea_ && event->type() == QEvent::Resize) placeCanvas();
    return QWidget::eventFilter(watched, event);
}

} // namespace tessadex::views
