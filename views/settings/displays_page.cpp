/*
 * Builds a scrolling page of display rows and default pickers, and keeps it in step with the tab.
 * A picker's signal passes the chosen value to the tab; the tab's change callback asks the
 * scheduler for a redraw, and redraw() reads everything back from the tab. The shown lists record
 * which displays the present rows stand for, so redraw() can tell whether to build rows again or
 * only to refresh the pickers. The box lists point into those rows and must be renewed together
 * with them.
 */
#include "views/settings/displays_page.h"
#include "views/settings/view_style.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace tessadex::views {

namespace {

// A symbol in a box of the tabs' icon width, at the size of a second-level title.
QLabel* iconLabel(std::string_view symbol, bool secondary) {
    auto* label = new QLabel;
    // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize() is -1.
    // A 13 pixel font asks for a symbol of 26 by 26.
    const int size = QFontInfo(QFont()).pixelSize() * 2;
    label->setPixmap(symbolIcon(symbol).pixmap(size, size, secondary ? QIcon::Disabled : QIcon::Normal));
    label->setFixedWidth(qRound(DisplaysTab::iconBoxWidth));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* secondaryLabel(const QString& s) {
    auto* label = new QLabel(s);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(DisplaysTab::rowSpacing));
    return layout;
}

// Replaces the rows widget of a group with a new, empty one.
QWidget* freshRows(QGroupBox* group, QWidget* old) {
    // Deleting the old widget takes its rows, pickers and buttons with it and removes it from the
    // group's layout, so pointers to them must be dropped by the caller. On the first call it is
    // null and the delete does nothing.
    delete old;
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    group->layout()->addWidget(rows);
    return rows;
}

} // namespace

DisplaysPage::DisplaysPage(DisplaysTab& tab, QWidget* parent)
    : QWidget(parent), tab_(tab), scheduler_(*this, [this] { redraw(); }) {
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);

    // Made in the order they show, which is the order the keyboard goes through them.
    connectedGroup_ = new QGroupBox(qtext(DisplaysTab::connectedHeader));
    new QVBoxLayout(connectedGroup_);
    sections->addWidget(connectedGroup_);
    // The list kept here must match the rows built from it: the redraw() at the end of the
    // constructor then finds no difference and only fills the pickers.
    shownConnected_ = tab_.connected();
    buildConnected(shownConnected_);

    auto* defaults = new QGroupBox(qtext(DisplaysTab::defaultsHeader));
    auto* form = new QFormLayout(defaults);
    ultrawideDefault_ = defaultBox(DisplaysTab::DefaultKind::ultrawide);
    otherDefault_ = defaultBox(DisplaysTab::DefaultKind::other);
    form->addRow(qtext(DisplaysTab::ultrawideDefaultTitle), ultrawideDefault_);
    form->addRow(qtext(DisplaysTab::otherDefaultTitle), otherDefault_);
    sections->addWidget(defaults);

    rememberedGroup_ = new QGroupBox(qtext(DisplaysTab::notConnectedHeader));
    new QVBoxLayout(rememberedGroup_);
    sections->addWidget(rememberedGroup_);
    shownRemembered_ = tab_.remembered();
    buildRemembered(shownRemembered_);
    sections->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The controls inside take the keyboard focus, not the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    redraw();
    // Changes go to the scheduler and not straight to redraw(), which may delete rows: a direct
    // call could destroy a Forget button inside its own clicked signal.
    tab_.onChange([this] { scheduler_.request(); });
}

// The callback captures this page, and the tab is only referenced, not owned. Without clearing it,
// a later change in the tab would call into a destroyed page.
DisplaysPage::~DisplaysPage() { tab_.onChange(nullptr); }

QComboBox* DisplaysPage::defaultBox(DisplaysTab::DefaultKind kind) {
    auto* box = new QComboBox;
    box->setObjectName(kind == DisplaysTab::DefaultKind::ultrawide ? "ultrawideDefault" : "otherDefault");
    // Index -1 means that the box shows no entry, as when it is emptied, so there is no value to
    // pass on.
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, kind](int index) {
        if (index >= 0) tab_.chooseDefault(kind, pickedValue(*box, index));
    });
    return box;
}

// Makes a picker without a parent, which the caller must put into a row's layout, and appends its
// entry to `into`. redraw() later uses the key and the shape in that entry to ask the tab what the
// picker should show.
QComboBox* DisplaysPage::assignmentBox(const std::string& key, bool ultrawide, std::vector<AssignmentBox>& into) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromStdString("assignment:" + key));
    // The key is captured by value because the signal can come long after the list that the rows
    // were built from is gone.
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, key](int index) {
        if (index >= 0) tab_.chooseAssignment(key, pickedValue(*box, index));
    });
    into.push_back({box, key, ultrawide});
    return box;
}

void DisplaysPage::buildConnected(const std::vector<DisplaysTab::DisplayRow>& rows) {
    // The entries point to pickers that freshRows() is about to delete, so they go first.
    connectedBoxes_.clear();
    connectedRows_ = freshRows(connectedGroup_, connectedRows_);
    for (const auto& display : rows) {
        auto* row = new QWidget;
        auto* layout = rowLayout(row);
        layout->addWidget(iconLabel(display.builtin ? DisplaysTab::builtinImage : DisplaysTab::displayImage, false));
        auto* lines = new QVBoxLayout;
        lines->setSpacing(qRound(DisplaysTab::lineSpacing));
        auto* name = new QLabel(QString::fromStdString(display.name));
        lines->addWidget(name);
        auto* detail = secondaryLabel(QString::fromStdString(display.detail) +
                                      (display.ultrawide ? qtext(DisplaysTab::ultrawideSuffix) : QString()));
        QFont caption = detail->font();
        // The caption is scaled from the label's own font: 10 points become 8.5.
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        detail->setFont(caption);
        lines->addWidget(detail);
        layout->addLayout(lines);
        layout->addStretch();
        // The display's name is its picker's label.
        name->setBuddy(assignmentBox(display.key, display.ultrawide, connectedBoxes_));
        // buddy() returns the picker made just above; adding it to the layout gives it the row as
        // its parent, so it is deleted with the row.
        layout->addWidget(name->buddy());
        connectedRows_->layout()->addWidget(row);
    }
}

void DisplaysPage::buildRemembered(const std::vector<DisplaysTab::RememberedDisplay>& rows) {
    rememberedBoxes_.clear();
    rememberedRows_ = freshRows(rememberedGroup_, rememberedRows_);
    for (const auto& display : rows) {
        auto* row = new QWidget;
        auto* layout = rowLayout(row);
        layout->addWidget(iconLabel(DisplaysTab::displayImage, true));
        auto* name = secondaryLabel(QString::fromStdString(display.name));
        layout->addWidget(name);
        layout->addStretch();
        // The shape of a display that is not connected is unknown.
        name->setBuddy(assignmentBox(display.key, false, rememberedBoxes_));
        layout->addWidget(name->buddy());
        auto* forget = new QPushButton(qtext(DisplaysTab::forgetTitle));
        forget->setAccessibleName(QString::fromStdString(DisplaysTab::forgetName(display.name)));
        // back() is the entry that assignmentBox() has just appended, so this must come after that
        // call. orderFocus() needs the button here, as it visits one for each remembered display.
        rememberedBoxes_.back().forget = forget;
        forget->setObjectName(QString::fromStdString("forget:" + display.key));
        const std::string key = display.key;
        connect(forget, &QPushButton::clicked, this, [this, key] { tab_.forget(key); });
        layout->addWidget(forget);
        rememberedRows_->layout()->addWidget(row);
    }
}

// Links each control to the one before it. New rows would otherwise come last in the focus order,
// after the defaults made earlier. With one connected and one remembered display the order is:
// connected picker, ultrawide default, other default, remembered picker, Forget.
void DisplaysPage::orderFocus() {
    QWidget* previous = nullptr;
    const auto next = [&](QWidget* control) {
        if (previous) setTabOrder(previous, control);
        previous = control;
    };
    for (const auto& entry : connectedBoxes_) next(entry.box);
    next(ultrawideDefault_);
    next(otherDefault_);
    for (const auto& entry : rememberedBoxes_) {
        next(entry.box);
        next(entry.forget);
    }
}

void DisplaysPage::redraw() {
    const auto connected = tab_.connected();
    // Compares the whole rows, so any difference that their == sees builds the group again, while
    // equal lists leave the widgets and their focus alone.
    if (connected != shownConnected_) {
        buildConnected(connected);
        shownConnected_ = connected;
    }
    const auto remembered = tab_.remembered();
    if (remembered != shownRemembered_) {
        buildRemembered(remembered);
        shownRemembered_ = remembered;
    }
    // With nothing remembered, the group's header would stand over an empty box, so the whole
    // group is hidden.
    rememberedGroup_->setVisible(!remembered.empty());
    orderFocus();
    // Pickers are refreshed on every redraw, even when the rows stay, since an assignment can
    // change while the displays do not. This must follow the building above, which replaces the
    // boxes in both lists.
    for (const auto* boxes : {&connectedBoxes_, &rememberedBoxes_}) {
        for (const auto& entry : *boxes) showPicker(*entry.box, tab_.assignmentPicker(entry.key, entry.ultrawide));
    }
    showPicker(*ultrawideDefault_, tab_.defaultPicker(DisplaysTab::DefaultKind::ultrawide));
    showPicker(*otherDefault_, tab_.defaultPicker(DisplaysTab::DefaultKind::other));
}

} // namespace tessadex::views
