#include "platform/qt/settings_window.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace tessadex::qt {

namespace {

// The freedesktop icon that stands for each symbol of the tab bar.
struct ThemedSymbol {
    const char* symbol;
    const char* themeName;
};
constexpr std::array<ThemedSymbol, 4> themedSymbols{{
    {"rectangle.split.3x1", "view-grid"},
    {"display.2", "video-display"},
    {"app.badge.checkmark", "application-x-executable"},
    {"gearshape", "preferences-system"},
}};

// Our own drawing of a symbol, for a theme without the icon: a display split into
// three, two displays, an application with a tick, a gear.
void drawSymbol(QPainter& painter, const std::string& symbol, qreal size) {
    const qreal line = size / 12.0;
    painter.setPen(QPen(painter.pen().color(), line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (symbol == "rectangle.split.3x1") {
        const QRectF frame(line, size * 0.22, size - 2 * line, size * 0.56);
        painter.drawRoundedRect(frame, line, line);
        for (int column = 1; column < 3; ++column) {
            const qreal x = frame.left() + frame.width() * column / 3.0;
            painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
        }
    } else if (symbol == "display.2") {
        painter.drawRoundedRect(QRectF(size * 0.32, size * 0.12, size * 0.6, size * 0.42), line, line);
        painter.drawRoundedRect(QRectF(size * 0.08, size * 0.36, size * 0.6, size * 0.42), line, line);
        painter.drawLine(QPointF(size * 0.38, size * 0.78), QPointF(size * 0.38, size * 0.9));
        painter.drawLine(QPointF(size * 0.24, size * 0.9), QPointF(size * 0.52, size * 0.9));
    } else if (symbol == "app.badge.checkmark") {
        painter.drawRoundedRect(QRectF(line, line * 3, size * 0.7, size * 0.7), 2 * line, 2 * line);
        QPainterPath tick;
        tick.moveTo(size * 0.58, size * 0.22);
        tick.lineTo(size * 0.72, size * 0.36);
        tick.lineTo(size * 0.94, size * 0.08);
        painter.drawPath(tick);
    } else if (symbol == "gearshape") {
        const QPointF centre(size / 2, size / 2);
        for (int tooth = 0; tooth < 8; ++tooth) {
            painter.save();
            painter.translate(centre);
            painter.rotate(tooth * 45.0);
            painter.drawLine(QPointF(0, -size * 0.3), QPointF(0, -size * 0.44));
            painter.restore();
        }
        painter.drawEllipse(centre, size * 0.3, size * 0.3);
        painter.drawEllipse(centre, size * 0.1, size * 0.1);
    } else {
        painter.drawRoundedRect(QRectF(line, line, size - 2 * line, size - 2 * line), line, line);
    }
}

QIcon drawnIcon(const std::string& symbol) {
    QIcon icon;
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(ink);
        drawSymbol(painter, symbol, size);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The window as screen readers walk it: its controls, then the pop-up menus open
// over it (the new layout's templates, a text field's context menu). Qt leaves
// pop-ups out of the application's windows and out of the children of the control
// that opened them, so a walk down from the application would never reach them.
class AccessibleSettingsWindow : public QAccessibleWidget {
public:
    explicit AccessibleSettingsWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(openMenus().size()); }

    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const QList<QWidget*> menus = openMenus();
        return index - own < menus.size() ? QAccessible::queryAccessibleInterface(menus[index - own]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child) return own;
        const auto menu = openMenus().indexOf(qobject_cast<QWidget*>(child->object()));
        return menu < 0 ? -1 : QAccessibleWidget::childCount() + static_cast<int>(menu);
    }

private:
    QList<QWidget*> openMenus() const {
        QList<QWidget*> menus;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu*>(top) && top->isVisible() && top->parentWidget() &&
                top->parentWidget()->window() == widget())
                menus.append(top);
        }
        return menus;
    }
};

QAccessibleInterface* accessibleSettingsWindow(const QString&, QObject* object) {
    auto* window = dynamic_cast<SettingsMainWindow*>(object);
    return window ? new AccessibleSettingsWindow(window) : nullptr;
}

} // namespace

QIcon tabIcon(const std::string& systemImage) {
    for (const auto& themed : themedSymbols) {
        if (systemImage == themed.symbol)
            return QIcon::fromTheme(QString::fromLatin1(themed.themeName), drawnIcon(systemImage));
    }
    return drawnIcon(systemImage);
}

void SettingsMainWindow::closeEvent(QCloseEvent* event) {
    if (willClose) willClose();
    // Hidden rather than closed: Qt would destroy the native window on closing, and
    // the same window is to come back.
    event->ignore();
    hide();
}

QtSettingsWindow::QtSettingsWindow(const platform::SettingsWindowLook& look, std::function<void()> terminate,
                                   const PageFactory& pages)
    : terminate_(std::move(terminate)), tabs_(new QTabWidget) {
    // Once for the program; Qt keeps its factories to the end.
    [[maybe_unused]] static const bool menusReachable = [] {
        QAccessible::installFactory(accessibleSettingsWindow);
        return true;
    }();
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (look.styleMask & platform::windowStyleTitled) flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (look.styleMask & platform::windowStyleClosable) flags |= Qt::WindowCloseButtonHint;
    if (look.styleMask & platform::windowStyleMiniaturizable) flags |= Qt::WindowMinimizeButtonHint;
    if (look.styleMask & platform::windowStyleResizable) flags |= Qt::WindowMaximizeButtonHint;
    window_.setWindowFlags(flags);
    window_.setWindowTitle(QString::fromStdString(look.title));
    // What a desktop's own windows answer: Ctrl+W closes the window, Ctrl+Q quits.
    auto* close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), &window_);
    QObject::connect(close, &QShortcut::activated, [this] { window_.close(); });
    auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), &window_);
    QObject::connect(quit, &QShortcut::activated, [this] {
        if (terminate_) terminate_();
    });

    for (std::size_t i = 0; i < look.content.items.size(); ++i) {
        const auto& item = look.content.items[i];
        QWidget* page = pages ? pages(i) : nullptr;
        tabs_->addTab(page ? page : new QWidget, tabIcon(item.systemImage), QString::fromStdString(item.label));
    }
    // What screen readers call the pages' frame, which takes the focus for its tab bar.
    tabs_->setAccessibleName(QStringLiteral("Settings"));
    tabs_->setMinimumSize(qRound(look.content.minimumSize.width), qRound(look.content.minimumSize.height));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    const int inset = qRound(look.content.inset);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(tabs_);
    content->setMinimumSize(qRound(look.minSize.width), qRound(look.minSize.height));
    window_.setCentralWidget(content);

    window_.resize(qRound(look.contentSize.width), qRound(look.contentSize.height));
    if (!(look.styleMask & platform::windowStyleResizable)) window_.setFixedSize(window_.size());

    tabConnection_ = QObject::connect(tabs_, &QTabWidget::currentChanged, [this](int index) {
        if (tabChosen_ && index >= 0) tabChosen_(static_cast<std::size_t>(index));
    });
}

QtSettingsWindow::~QtSettingsWindow() {
    // The tab widget goes with the window and may announce a last change on the way.
    QObject::disconnect(tabConnection_);
    window_.willClose = nullptr;
}

void QtSettingsWindow::center() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize size = window_.frameGeometry().size();
    window_.move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void QtSettingsWindow::makeKeyAndOrderFront() {
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void QtSettingsWindow::selectTab(std::size_t index) {
    // Choices are the user's: setting the tab from here is not announced as one.
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(static_cast<int>(index));
}

} // namespace tessadex::qt
