/*
 * Builds the form of general settings once, section by section, and afterwards only updates the
 * widgets it made. Each control's signal calls the tab, and the tab's change callback runs
 * render(), which reads the whole state back from the tab. The signals are connected while the
 * sections are built, so render() blocks them while it sets values; otherwise drawing would look
 * like a choice. Showing and hiding the page is reported to the tab, and a reset waits for the
 * answer to a confirmation.
 */
#include "views/settings/general_page.h"
#include "views/settings/page_controls.h"
#include "views/settings/view_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tessadex::views {

namespace {

const QColor green(52, 199, 89);
const QColor orange(255, 149, 0);
constexpr int symbolSize = 28; // the size of a second-level title

// A green circle with a tick, or an orange triangle with an exclamation mark.
QPixmap permissionSymbol(bool trusted, qreal scale) {
    // The pixmap has real pixels for the screen's scale: at 1.5 it is 42 by 42.
    QPixmap pixmap(qRound(symbolSize * scale), qRound(symbolSize * scale));
    // Set before the painter is made, so that the drawing below works in units of symbolSize at
    // any scale: 42 pixels at 1.5 are still 28 units across.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = symbolSize;
    painter.setPen(Qt::NoPen);
    painter.setBrush(trusted ? green : orange);
    if (trusted) {
        painter.drawEllipse(QRectF(1, 1, s - 2, s - 2));
        QPainterPath tick;
        // The points are fractions of the size, with y growing downwards. At 28 the tick starts at
        // (7.84, 14.56), turns at its lowest point (12.32, 19.04) and ends at (20.72, 9.52).
        tick.moveTo(s * 0.28, s * 0.52);
        tick.lineTo(s * 0.44, s * 0.68);
        tick.lineTo(s * 0.74, s * 0.34);
        painter.setPen(QPen(Qt::white, s / 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        QPainterPath triangle;
        // The triangle is filled without an outline, as the pen is still off; the white pen is set
        // only afterwards, for the mark.
        triangle.moveTo(s / 2, 2);
        triangle.lineTo(s - 1, s - 3);
        triangle.lineTo(1, s - 3);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.setPen(QPen(Qt::white, s / 10, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(s / 2, s * 0.36), QPointF(s / 2, s * 0.62));
        // A point drawn with a round cap is a dot as wide as the pen, 2.8 at size 28. The line
        // ends at 17.36 plus a cap of 1.4, and the dot starts at 19.88, which leaves a gap of 1.12
        // between them.
        painter.drawPoint(QPointF(s / 2, s * 0.76));
    }
    return pixmap;
}

QGroupBox* section(std::string_view title) { return new QGroupBox(qtext(title)); }

// A form whose pop-up choices keep their own width, as pop-up buttons do.
QFormLayout* formIn(QGroupBox* box) {
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    return form;
}

// The caption font in the secondary text colour.
void makeCaption(QLabel* label) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
}

} // namespace

GeneralPage::GeneralPage(GeneralTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    auto* form = new QWidget;
    auto* sections = new QVBoxLayout(form);
    // Every section must be built before the first render(), which uses the widgets they store in
    // the members without checking for null.
    sections->addWidget(permissionSection());
    sections->addWidget(draggingSection());
    sections->addWidget(zonesSection());
    sections->addWidget(shortcutsSection());
    sections->addWidget(updatesSection());
    sections->addWidget(appSection());
    sections->addStretch();

    // The form is taller than the smallest window: it scrolls.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control, not to the scrolling area itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(form);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The tab's changes run render() directly, perhaps inside the signal of the control that
    // caused them. That works because render() only sets values on existing widgets and neither
    // makes nor deletes any.
    tab_.setChanged([this] { render(); });
    render();
}

// The callback goes first, so that nothing disappear() changes can call render() on a page being
// destroyed. disappear() is called here because a page deleted while visible no longer gets its
// own hideEvent(): by the time QWidget hides it, this class's part is gone. For a page hidden
// earlier, it therefore runs a second time.
GeneralPage::~GeneralPage() {
    tab_.setChanged(nullptr);
    tab_.disappear();
}

QWidget* GeneralPage::permissionSection() {
    auto* box = section(GeneralTab::Section::permission);
    auto* row = new QHBoxLayout(box);
    row->setSpacing(10);
    permissionIcon_ = new QLabel;
    // The label can have a fixed size because the symbol measures symbolSize units at any scale.
    permissionIcon_->setFixedSize(symbolSize, symbolSize);
    row->addWidget(permissionIcon_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    permissionHeadline_ = new QLabel;
    permissionDetail_ = new QLabel;
    permissionDetail_->setWordWrap(true);
    makeCaption(permissionDetail_);
    column->addWidget(permissionHeadline_);
    column->addWidget(permissionDetail_);
    row->addLayout(column, 1);
    return box;
}

QWidget* GeneralPage::draggingSection() {
    auto* box = section(GeneralTab::Section::dragging);
    auto* layout = formIn(box);
    dragEnabled_ = new QCheckBox(qtext(GeneralTab::Label::dragEnabled));
    QObject::connect(dragEnabled_, &QCheckBox::toggled, this, [this](bool on) { tab_.setDragEnabled(on); });
    layout->addRow(dragEnabled_);
    dragModifier_ = new QComboBox;
    // The entries go in before the signal is connected. Adding the first one moves the index from
    // -1 to 0, which would otherwise reach the tab as a choice. The other pickers on this page
    // keep the same order.
    for (const auto& title : GeneralTab::dragModifierTitles()) dragModifier_->addItem(QString::fromStdString(title));
    QObject::connect(dragModifier_, &QComboBox::currentIndexChanged, this,
                     [this](int index) { choose(index, &GeneralTab::chooseDragModifier); });
    layout->addRow(qtext(GeneralTab::Label::dragModifier), dragModifier_);
    // Read once, while the section is built. render() does not touch this note, so it stays or
    // stays absent for the life of the page.
    if (!tab_.dragKeySeen()) {
        auto* note = new QLabel(qtext(GeneralTab::Label::dragKeyUnseen));
        note->setWordWrap(true);
        makeCaption(note);
        layout->addRow(note);
    }
    return box;
}

QWidget* GeneralPage::zonesSection() {
    auto* box = section(GeneralTab::Section::zones);
    auto* layout = formIn(box);
    gap_ = new QComboBox;
    for (const auto& entry : GeneralTab::gapEntries()) gap_->addItem(QString::fromStdString(entry.title));
    QObject::connect(gap_, &QComboBox::currentIndexChanged, this,
                     [this](int index) { choose(index, &GeneralTab::chooseGap); });
    layout->addRow(qtext(GeneralTab::Label::gap), gap_);
    return box;
}

QWidget* GeneralPage::shortcutsSection() {
    auto* box = section(GeneralTab::Section::shortcuts);
    auto* layout = new QVBoxLayout(box);
    auto* form = new QFormLayout;
    shortcutKeys_ = new QComboBox;
    for (const auto& title : GeneralTab::shortcutKeysTitles()) shortcutKeys_->addItem(QString::fromStdString(title));
    QObject::connect(shortcutKeys_, &QComboBox::currentIndexChanged, this,
                     [this](int index) { choose(index, &GeneralTab::chooseShortcutKeys); });
    form->addRow(qtext(GeneralTab::Label::shortcutKeys), shortcutKeys_);
    auto* note = new QLabel(qtext(GeneralTab::Label::shortcutKeysNote));
    note->setWordWrap(true);
    makeCaption(note);
    form->addRow(note);
    layout->addLayout(form);

    const QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const auto& shortcut : GeneralTab::shortcuts) {
        auto* row = new QHBoxLayout;
        auto* keys = new QLabel;
        // All the key labels get the same fixed width, so the descriptions line up in a column
        // although each row has its own layout.
        keys->setFont(monospaced);
        // Wide enough for the longest key names here, Ctrl+Super+Shift+1 … 9.
        keys->setFixedWidth(QFontMetrics(monospaced).horizontalAdvance(QStringLiteral("Ctrl+Super+Shift+1 … 9  ")));
        // The labels are kept in the order of GeneralTab::shortcuts; render() relies on it to
        // match them by index. Their text is left empty until then, as it depends on the tab's
        // state.
        shortcutRows_.push_back(keys);
        auto* description = new QLabel(qtext(shortcut.description));
        description->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(keys, 0, Qt::AlignVCenter);
        row->addWidget(description, 1, Qt::AlignVCenter);
        layout->addLayout(row);
    }
    return box;
}

QWidget* GeneralPage::updatesSection() {
    auto* box = section(GeneralTab::Section::updates);
    auto* layout = new QVBoxLayout(box);
    autoCheck_ = new QCheckBox(qtext(GeneralTab::Label::autoCheck));
    // toggled also fires when code changes the box, not only on a click, which is why render() has
    // to block it.
    QObject::connect(autoCheck_, &QCheckBox::toggled, this, [this](bool on) { tab_.setAutoCheck(on); });
    autoInstall_ = new QCheckBox(qtext(GeneralTab::Label::autoInstall));
    QObject::connect(autoInstall_, &QCheckBox::toggled, this, [this](bool on) { tab_.setAutoInstall(on); });
    layout->addWidget(autoCheck_);
    layout->addWidget(autoInstall_);
    auto* row = new QHBoxLayout;
    auto* note = new QLabel(qtext(GeneralTab::Label::updatesNote));
    note->setWordWrap(true);
    makeCaption(note);
    auto* checkNow = new QPushButton(qtext(GeneralTab::Label::checkNow));
    QObject::connect(checkNow, &QPushButton::clicked, this, [this] { tab_.checkNow(); });
    row->addWidget(note, 1, Qt::AlignVCenter);
    row->addWidget(checkNow, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    return box;
}

QWidget* GeneralPage::appSection() {
    auto* box = section(GeneralTab::Section::app);
    auto* layout = new QVBoxLayout(box);
    launchAtLogin_ = new QCheckBox(qtext(GeneralTab::Label::launchAtLogin));
    QObject::connect(launchAtLogin_, &QCheckBox::toggled, this, [this](bool on) { tab_.setLoginEnabled(on); });
    layout->addWidget(launchAtLogin_);
    loginError_ = new QLabel;
    loginError_->setWordWrap(true);
    makeCaption(loginError_);
    QPalette red = loginError_->palette();
    // makeCaption() has just set the secondary text colour. Red is put under WindowText, and the
    // label is switched to that role below; without the switch it would keep the secondary colour.
    red.setColor(QPalette::WindowText, Qt::red);
    loginError_->setPalette(red);
    loginError_->setForegroundRole(QPalette::WindowText);
    layout->addWidget(loginError_);
    auto* row = new QHBoxLayout;
    auto* showFile = new QPushButton(qtext(GeneralTab::Label::showConfigFile));
    QObject::connect(showFile, &QPushButton::clicked, this, [this] { tab_.showConfigFile(); });
    auto* reset = new QPushButton(qtext(GeneralTab::Label::reset));
    QObject::connect(reset, &QPushButton::clicked, this, [this] { askToReset(); });
    // Read once here and not kept in a member, as render() does not update it.
    auto* version = new QLabel(QString::fromStdString(tab_.versionText()));
    version->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(showFile);
    row->addWidget(reset);
    row->addStretch();
    row->addWidget(version);
    layout->addLayout(row);
    return box;
}

// Lets the pickers share one check of the index, each giving the tab's method for its own setting.
// Index 2 from the gap picker, for example, becomes chooseGap(2).
void GeneralPage::choose(int index, void (GeneralTab::*choice)(std::size_t)) {
    // A picker showing no entry (a gap that is none of them) chose nothing.
    if (index >= 0) (tab_.*choice)(static_cast<std::size_t>(index));
}

void GeneralPage::render() {
    // Drawn anew each time, so that it follows both the permission and the pixel ratio of the
    // screen the page is on at that moment.
    permissionIcon_->setPixmap(permissionSymbol(tab_.trusted(), devicePixelRatioF()));
    permissionHeadline_->setText(qtext(tab_.permissionHeadline()));
    permissionDetail_->setText(QString::fromStdString(tab_.permissionDetail()));

    // Drawing the state is not the user's choice: no signal goes back.
    const QSignalBlocker quietDrag(dragEnabled_), quietKey(dragModifier_), quietGap(gap_), quietCheck(autoCheck_),
        quietInstall(autoInstall_), quietLogin(launchAtLogin_), quietShortcuts(shortcutKeys_);
    // The blockers last until render() returns, so all the setters below are quiet. Another
    // control that reports to the tab and is set here needs a blocker of its own.
    dragEnabled_->setChecked(tab_.dragEnabled());
    dragModifier_->setCurrentIndex(static_cast<int>(tab_.dragModifierIndex()));
    dragModifier_->setEnabled(tab_.dragModifierEnabled());
    shortcutKeys_->setCurrentIndex(static_cast<int>(tab_.shortcutKeysIndex()));
    // Row i belongs to shortcut i, as shortcutsSection() appended them in that order.
    for (std::size_t i = 0; i < shortcutRows_.size(); ++i)
        shortcutRows_[i]->setText(QString::fromStdString(tab_.shortcutKeysText(GeneralTab::shortcuts[i])));
    const auto gap = tab_.gapIndex();
    // A gap that matches no entry gives -1, which leaves the picker blank instead of showing a
    // wrong value; a match at entry 2 selects index 2.
    gap_->setCurrentIndex(gap ? static_cast<int>(*gap) : -1);
    autoCheck_->setChecked(tab_.autoCheck());
    autoInstall_->setChecked(tab_.autoInstall());
    autoInstall_->setEnabled(tab_.autoInstallEnabled());
    launchAtLogin_->setChecked(tab_.loginEnabled());
    // Without an error the label is hidden, so it takes no room in the section, and its text is
    // emptied, so an old message does not linger.
    loginError_->setVisible(tab_.loginError().has_value());
    loginError_->setText(QString::fromStdString(tab_.loginError().value_or("")));
}

// The tab hears of the question before it is shown, and of the answer whether it is yes or no.
void GeneralPage::askToReset() {
    tab_.askToReset();
    confirmation_ = askToConfirm(*this, GeneralTab::resetConfirmation, [this](bool confirmed) {
        // Cleared before the answer is passed on, so whatever answerReset() sets off no longer
        // finds the finished confirmation.
        confirmation_ = nullptr;
        tab_.answerReset(confirmed);
    });
}

// Runs each time the page is shown, not just the first time, so appear() and the disappear() in
// hideEvent() can alternate many times during the page's life.
void GeneralPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tab_.appear();
}

void GeneralPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tab_.disappear();
}

} // namespace tessadex::views
