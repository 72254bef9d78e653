/*
 * Copies the tab's rows into widgets and hands the user's edits back to those rows or to the tab.
 * A change the tab reports asks the scheduler for a redraw(), which takes fresh rows, has
 * buildRows() make new controls if the rule ids or their order differ, and fills them through
 * showRow(). rows_ and controls_ share their indexes, and the row handlers rely on that. Values
 * set by the code must not pass for edits, so the checkboxes are set with their signals blocked.
 */
#include "views/settings/rules_page.h"
#include "views/settings/view_style.h"

#include "views/settings/app_chooser_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessadex::views {

namespace {

QLabel* secondaryLabel(const QString& s) {
    auto* label = new QLabel(s);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

QWidget* emptyState() {
    auto* empty = new QWidget;
    auto* layout = new QVBoxLayout(empty);
    layout->setSpacing(qRound(RulesTab::emptySpacing));
    layout->addStretch();
    auto* image = new QLabel;
    // QFontInfo gives a pixel size even for a font set in points; a 16 px font makes a 48 px
    // image.
    const int size = QFontInfo(QFont()).pixelSize() * 3;
    image->setPixmap(symbolIcon(RulesTab::emptyImage).pixmap(size, size, QIcon::Disabled));
    auto* title = secondaryLabel(qtext(RulesTab::emptyTitle));
    title->setObjectName("emptyTitle");
    auto* hint = secondaryLabel(qtext(RulesTab::emptyHint));
    QFont caption = hint->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    hint->setFont(caption);
    for (QLabel* label : {image, title, hint}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch();
    return empty;
}

// The title is the picker's label, for screen readers too.
QComboBox* titledPicker(QHBoxLayout* row, std::string_view title, const QString& name) {
    auto* label = new QLabel(qtext(title));
    auto* box = new QComboBox;
    box->setObjectName(name);
    label->setBuddy(box);
    row->addWidget(label);
    row->addWidget(box);
    return box;
}

} // namespace

RulesPage::RulesPage(RulesTab& tab, QWidget* parent)
    : QWidget(parent), tab_(tab), scheduler_(*this, [this] { redraw(); }), listOrEmpty_(new QStackedWidget),
      runningMenu_(new QMenu(this)), addRunning_(new QPushButton(qtext(RulesTab::addRunningTitle))),
      applySwitch_(new QCheckBox(qtext(RulesTab::applySwitchTitle))),
      arrangeSwitch_(new QCheckBox(qtext(RulesTab::arrangeSwitchTitle))) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(qRound(RulesTab::spacing));
    auto* intro = secondaryLabel(qtext(RulesTab::introText));
    layout->addWidget(intro);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setObjectName("ruleList");
    // The controls inside take the keyboard focus, not the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The list must be page 0 and the empty state page 1: buildRows() and redraw() address them by
    // these numbers.
    listOrEmpty_->addWidget(scroll);
    listOrEmpty_->addWidget(emptyState());
    layout->addWidget(listOrEmpty_, 1);

    auto* buttons = new QHBoxLayout;
    addRunning_->setObjectName("addRunningApp");
    runningMenu_->setAccessibleName(qtext(RulesTab::runningMenuName));
    addRunning_->setMenu(runningMenu_);
    auto* choose = new QPushButton(qtext(RulesTab::chooseTitle));
    choose->setObjectName("chooseApp");
    auto* arrange = new QPushButton(qtext(RulesTab::arrangeTitle));
    arrange->setObjectName("arrangeNow");
    arrange->setToolTip(qtext(RulesTab::arrangeTooltip));
    buttons->addWidget(addRunning_);
    buttons->addWidget(choose);
    buttons->addStretch();
    buttons->addWidget(arrange);
    layout->addLayout(buttons);
    layout->addWidget(applySwitch_);
    layout->addWidget(arrangeSwitch_);

    connect(choose, &QPushButton::clicked, this, [this] { chooseApp(); });
    connect(arrange, &QPushButton::clicked, this, [this] { tab_.arrangeNow(); });
    connect(applySwitch_, &QCheckBox::toggled, this, [this](bool on) { tab_.applyRulesToNewWindows().set(on); });
    connect(arrangeSwitch_, &QCheckBox::toggled, this, [this](bool on) { tab_.arrangeOnDisplayChange().set(on); });

    redraw();
    tab_.onChange([this] { scheduler_.request(); });
}

// The handler registered in the constructor captures this page and must not run once it is gone.
// The tab has to outlive the page, since it is still called here.
RulesPage::~RulesPage() { tab_.onChange(nullptr); }

void RulesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tab_.appear();
}

void RulesPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tab_.disappear();
}

// exec() runs an event loop of its own, so the page can redraw behind the dialog; cancelling adds
// nothing.
void RulesPage::chooseApp() {
    AppChooserDialog dialog(tab_.installedApplications(), this);
    if (dialog.exec() == QDialog::Accepted) tab_.addChosen(dialog.chosen());
}

void RulesPage::buildRows() {
    // These pointers belong to the old list, which setWidget() deletes below; the loop pushes one
    // entry per row, in the order of rows_.
    controls_.clear();
    auto* scroll = static_cast<QScrollArea*>(listOrEmpty_->widget(0));
    list_ = new QWidget;
    auto* lines = new QVBoxLayout(list_);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setSpacing(qRound(RuleRow::spacing));
        const int padding = qRound(RuleRow::verticalPadding);
        layout->setContentsMargins(0, padding, 0, padding);
        RowControls c{};
        c.enabled = new QCheckBox;
        c.enabled->setObjectName("ruleEnabled");
        c.icon = new QLabel;
        c.icon->setFixedSize(qRound(RuleRow::iconSize), qRound(RuleRow::iconSize));
        c.name = new QLabel;
        c.name->setMinimumWidth(qRound(RuleRow::nameMinimumWidth));
        c.name->setBuddy(c.enabled);
        layout->addWidget(c.enabled);
        layout->addWidget(c.icon);
        layout->addWidget(c.name);
        layout->addStretch();
        c.display = titledPicker(layout, RuleRow::displayTitle, "ruleDisplay");
        c.zone = titledPicker(layout, RuleRow::zoneTitle, "ruleZone");
        c.remove = new QToolButton;
        c.remove->setObjectName("ruleRemove");
        c.remove->setAutoRaise(true);
        c.remove->setIcon(symbolIcon(RuleRow::deleteImage));
        c.remove->setToolTip(qtext(RuleRow::deleteTooltip));
        layout->addWidget(c.remove);

        // The handlers capture the index, not the row, because redraw() replaces rows_ each time.
        // An index keeps meaning the same rule as long as the ids and their order stay, and any
        // other change makes new rows with new handlers.
        connect(c.enabled, &QCheckBox::toggled, this, [this, index](bool on) { rows_.at(index).setEnabled(on); });
        // Any change of the choice is the user's, made with the pointer, the keys or
        // through the accessibility interface: showRow() fills the pickers quietly.
        connect(c.display, &QComboBox::currentIndexChanged, this, [this, index, box = c.display](int item) {
            // The index is -1 when no item is selected, and then there is no value to pass on.
            if (item >= 0) rows_.at(index).chooseDisplay(pickedValue(*box, item));
        });
        connect(c.zone, &QComboBox::currentIndexChanged, this, [this, index, box = c.zone](int item) {
            // A zone's value is a number written as text, "3" giving 3; std::stoll throws on text
            // that does not start with one.
            if (item >= 0) rows_.at(index).chooseZone(std::stoll(pickedValue(*box, item)));
        });
        // Removing a rule changes the ids, and the rebuild deletes this very button. The tab's
        // change handler only requests a redraw, so the button is not deleted inside its own
        // clicked signal.
        connect(c.remove, &QToolButton::clicked, this, [this, index] { rows_.at(index).remove(); });
        lines->addWidget(row);
        controls_.push_back(c);
    }
    lines->addStretch();
    scroll->setWidget(list_); // deletes the previous list
    // The keyboard goes through the rows in the order they show, before the buttons.
    QWidget* previous = addRunning_->previousInFocusChain();
    for (const RowControls& c : controls_) {
        for (QWidget* control : {static_cast<QWidget*>(c.enabled), static_cast<QWidget*>(c.display),
                                 static_cast<QWidget*>(c.zone), static_cast<QWidget*>(c.remove)}) {
            // Each control is put right after the one before it: switch, display, zone and delete
            // of row 0, then the switch of row 1, and so on. With no rows the chain stays as it
            // was.
            setTabOrder(previous, control);
            previous = control;
        }
    }
    setTabOrder(previous, addRunning_);
}

// Needs controls_ to match rows_, so redraw() calls it only after any rebuild.
void RulesPage::showRow(std::size_t index) {
    const RuleRow& row = rows_[index];
    const RowControls& c = controls_[index];
    const AppRule rule = row.rule();
    {
        // setChecked() emits toggled when the state changes, which would write the value back to
        // the rule as if the user had clicked.
        const QSignalBlocker quiet(c.enabled);
        c.enabled->setChecked(rule.enabled);
    }
    c.enabled->setAccessibleName(QString::fromStdString(rule.appName));
    c.remove->setAccessibleName(QString::fromStdString(row.removeTitle()));
    const int size = qRound(RuleRow::iconSize);
    c.icon->setPixmap(applicationIcon(row.icon()).pixmap(size, size));
    c.name->setText(QString::fromStdString(rule.appName));
    showPicker(*c.display, row.displayPicker());
    showPicker(*c.zone, row.zonePicker());
}

void RulesPage::redraw() {
    rows_ = tab_.rows();
    std::vector<Uuid> ids;
    for (const auto& row : rows_) ids.push_back(row.rule().id);
    // Without the test of list_, a first redraw with no rules would compare two empty id lists and
    // never make the list. Afterwards, ids A, B turning into B, A rebuild the rows, while a new
    // zone for A keeps them.
    if (!list_ || ids != shownRuleIDs_) {
        buildRows();
        shownRuleIDs_ = ids;
    }
    for (std::size_t index = 0; index < rows_.size(); ++index) showRow(index);
    listOrEmpty_->setCurrentIndex(tab_.hasRules() ? 0 : 1);

    runningMenu_->clear();
    // clear() has deleted the menu's old actions along with their connections. Each new action
    // keeps its own copy of the application, as the loop variable is gone by the time it is
    // chosen.
    for (const auto& app : tab_.runningApps()) {
        connect(runningMenu_->addAction(QString::fromStdString(RulesTab::menuTitle(app))), &QAction::triggered, this,
                [this, app] { tab_.addRunningApp(app); });
    }
    // Both blockers last to the end of the function, so showing the tab's settings does not write
    // them back to it.
    const QSignalBlocker quietApply(applySwitch_);
    applySwitch_->setChecked(tab_.applyRulesToNewWindows().get());
    const QSignalBlocker quietArrange(arrangeSwitch_);
    arrangeSwitch_->setChecked(tab_.arrangeOnDisplayChange().get());
}

} // namespace tessadex::views
