/*
 * Shows a LayoutsTab as a list beside an editor and hands it the user's choices. Selecting,
 * adding, duplicating and answering the delete question each call tab_ and then refresh(), which
 * rewrites the rows, the enabled states and the editor view from the tab. A configuration notice
 * goes through refreshSoon() instead, which leaves the refresh() to the event loop. Since
 * refresh() also sets the list's selection, showRows() blocks the list's signals, or the page
 * would take its own update for a choice.
 */
#include "views/settings/layouts_page.h"

#include "config/layout_templates.h"
#include "views/settings/layout_editor_view.h"
#include "views/settings/page_controls.h"
#include "views/settings/view_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tessadex::views {

namespace {

constexpr int listWidth = 230;
// Each item keeps its layout's id as text under idRole and the finished count text under
// zoneCountRole; the name is the ordinary display text.
constexpr int idRole = Qt::UserRole;
constexpr int zoneCountRole = Qt::UserRole + 1;

// The desktop theme's icon for a control's symbol, or one we draw: a plus, two
// overlapping squares with a plus, a minus.
QIcon controlIcon(std::string_view symbol) {
    const char* themeName = symbol == "plus" ? "list-add" : symbol == "minus" ? "list-remove" : "edit-copy";
    QPixmap drawn(16, 16);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawn icon keeps the text colour the palette has at this moment.
    painter.setPen(QPen(QApplication::palette().color(QPalette::WindowText), 1.5, Qt::SolidLine, Qt::RoundCap));
    if (symbol == "plus.square.on.square") {
        painter.drawRoundedRect(QRectF(1.5, 1.5, 9, 9), 2, 2);
        painter.drawRoundedRect(QRectF(5.5, 5.5, 9, 9), 2, 2);
        painter.drawLine(QPointF(10, 7.5), QPointF(10, 12.5));
        painter.drawLine(QPointF(7.5, 10), QPointF(12.5, 10));
    } else {
        // The horizontal stroke at mid-height is the whole minus; a plus adds the vertical one
        // through the same centre, (8, 8).
        painter.drawLine(QPointF(3, 8), QPointF(13, 8));
        if (symbol == "plus") painter.drawLine(QPointF(8, 3), QPointF(8, 13));
    }
    painter.end();
    return QIcon::fromTheme(QString::fromLatin1(themeName), QIcon(drawn));
}

QToolButton* controlButton(const LayoutsTab::Control& control) {
    auto* button = new QToolButton;
    button->setAutoRaise(true); // borderless
    button->setIcon(controlIcon(control.image));
    button->setToolTip(qtext(control.tooltip));
    // The button shows only an icon, so the tooltip's text also gives screen readers a name.
    button->setAccessibleName(qtext(control.tooltip));
    return button;
}

// A row of the list: the layout's name on one line, cut off when too long, and the
// number of its zones at the right in the small caption font and secondary colour.
class LayoutRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QString count = index.data(zoneCountRole).toString();
        // With the text cleared, the style draws just the row's background and its selected or
        // focused look. The name is drawn by hand below because it must stop short of the count.
        row.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);

        const QRect inner = option.rect.adjusted(6, 0, -6, 0);
        const QFont caption = captionFont();
        const int countWidth = QFontMetrics(caption).horizontalAdvance(count);
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(caption);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::PlaceholderText));
        painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, count);
        painter->setFont(option.font);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // In a row 220 wide, inner is 208 wide; a count 40 wide and the gap of 8 leave 160 for the
        // name, and elidedText() cuts it to that width.
        const QRect nameRect = inner.adjusted(0, 0, -(countWidth + 8), 0);
        painter->drawText(
            nameRect, Qt::AlignLeft | Qt::AlignVCenter,
            option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
        painter->restore();
    }
};

} // namespace

LayoutsPage::LayoutsPage(ConfigStore& store, platform::NotificationCenter& notifications, QWidget* parent)
    : QWidget(parent), tab_(store), notifications_(notifications), list_(new QListWidget),
      newLayout_(controlButton(LayoutsTab::newLayoutControl)), duplicate_(controlButton(LayoutsTab::duplicateControl)),
      delete_(controlButton(LayoutsTab::deleteControl)), editorArea_(new QStackedWidget),
      noSelection_(new QLabel(qtext(LayoutsTab::noSelectionText))), editorView_(new LayoutEditorView) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    list_->setAccessibleName(qtext(LayoutsTab::listName));
    list_->setFixedWidth(listWidth);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list does not take ownership of its delegate, so the delegate gets the list as parent to
    // be deleted with it.
    list_->setItemDelegate(new LayoutRowDelegate(list_));
    list_->setUniformItemSizes(true);
    left->addWidget(list_, 1);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    // setMenu() does not take ownership either, hence the button as parent.
    auto* templates = new QMenu(newLayout_);
    templates->setAccessibleName(qtext(LayoutsTab::templatesMenuName));
    for (const auto& t : LayoutTemplates::all()) {
        // The template is captured by reference, so LayoutTemplates::all() must return a container
        // that outlives this menu.
        QObject::connect(templates->addAction(QString::fromStdString(t.name)), &QAction::triggered, this, [this, &t] {
            tab_.addLayout(t);
            refresh();
        });
    }
    newLayout_->setMenu(templates);
    // A click on the button opens the menu straight away, which is why the button has no clicked
    // handler of its own.
    newLayout_->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton* control : {newLayout_, duplicate_, delete_}) controls->addWidget(control);
    controls->addStretch(1);
    left->addLayout(controls);
    row->addLayout(left);

    useSecondaryText(*noSelection_);
    noSelection_->setAlignment(Qt::AlignCenter);
    editorArea_->addWidget(noSelection_);
    editorArea_->addWidget(editorView_);
    row->addWidget(editorArea_, 1);
    // Reading order: the list, the controls below it, then the editor.
    std::vector<QWidget*> order{list_, newLayout_, duplicate_, delete_};
    const auto editorOrder = editorView_->focusOrder();
    order.insert(order.end(), editorOrder.begin(), editorOrder.end());
    setFocusOrder(order);

    QObject::connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto chosen = list_->selectedItems();
        // An empty selection is passed on as none; otherwise the id is read back from the text
        // showRows() stored in the item.
        tab_.selectLayout(chosen.isEmpty() ? std::nullopt
                                           : Uuid::parse(chosen.front()->data(idRole).toString().toStdString()));
        refresh();
    });
    QObject::connect(duplicate_, &QToolButton::clicked, this, [this] {
        tab_.duplicateSelected();
        refresh();
    });
    QObject::connect(delete_, &QToolButton::clicked, this, [this] { askToDelete(); });

    // The handler only queues, so the list and the editor view are not rewritten in the middle of
    // the change being announced.
    configSubscription_ = notifications_.observe(tessadexConfigChanged, [this] { refreshSoon(); });
}

void LayoutsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // This comes before refresh() so that whatever it changes in the tab is shown at once.
    tab_.appear();
    refresh();
    // A window that opens on this page starts with the list, for the arrow keys.
    if (!window()->focusWidget()) list_->setFocus();
}

void LayoutsPage::refreshSoon() {
    // Edits come in bursts (a drag, a split): the page catches up once after them.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    // Passing the page as context drops the call if the page is destroyed first. A direct
    // refresh() in the meantime also clears the flag, so the queued one then simply runs again.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void LayoutsPage::refresh() {
    // Cleared first, so that a notice arriving during this refresh queues another one.
    refreshQueued_ = false;
    showRows();
    duplicate_->setEnabled(tab_.canDuplicate());
    delete_->setEnabled(tab_.canDelete());
    LayoutEditor* editor = tab_.editor();
    // Handed over on every refresh, null included, so the view does not hold on to an editor the
    // tab has given up.
    editorView_->setEditor(editor);
    editorArea_->setCurrentWidget(editor ? static_cast<QWidget*>(editorView_) : noSelection_);
}

void LayoutsPage::showRows() {
    // The list's own changes are not the user's choices.
    const QSignalBlocker quiet(list_);
    auto rows = tab_.rows();
    // Equal rows keep their items, so a refresh that changes no name or count leaves the list's
    // scroll position alone.
    if (rows != rows_) {
        rows_ = std::move(rows);
        list_->clear();
        for (const auto& shown : rows_) {
            auto* item = new QListWidgetItem(QString::fromStdString(shown.name), list_);
            item->setData(idRole, QString::fromStdString(shown.id.string()));
            item->setData(zoneCountRole, QString::fromStdString(shown.zoneCount));
        }
    }
    const auto& selected = tab_.selectedLayoutID();
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.id == selected; });
    if (found == rows_.end()) {
        // Selection and current item are separate in Qt, so both are cleared when the selected id
        // is in no row.
        list_->clearSelection();
        list_->setCurrentRow(-1);
    } else {
        // In single selection mode this selects the row as well as making it current.
        list_->setCurrentRow(static_cast<int>(found - rows_.begin()));
    }
}

void LayoutsPage::askToDelete() {
    tab_.askToDelete();
    // The tab decides whether there is something to confirm, and an open question is not asked
    // twice.
    if (!tab_.confirmDelete() || question_) return;
    question_ = askToConfirm(*this, LayoutsTab::deleteConfirmation, [this](bool confirmed) {
        // The box deletes itself after the answer, so the pointer is dropped before anything else
        // runs.
        question_ = nullptr;
        tab_.answerDelete(confirmed);
        refresh();
    });
}

} // namespace tessadex::views
