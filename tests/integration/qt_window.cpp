// A Qt 6 window for end-to-end tests: qt_window TITLE SIZE_FILE. It shows an empty
// window with that title and writes its own size, "WIDTH HEIGHT", to SIZE_FILE each
// time it changes, so a test can see the size the application itself was given.

#include <QApplication>
#include <QFile>
#include <QResizeEvent>
#include <QWidget>

#include <cstdio>

namespace {

class SizeReportingWindow : public QWidget {
public:
    explicit SizeReportingWindow(QString file) : file_(std::move(file)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Written whole and then renamed, so a reader never sees half a line.
        QFile out(file_ + QStringLiteral(".new"));
        if (!out.open(QIODevice::WriteOnly)) return;
        out.write(QByteArray::number(event->size().width()) + ' ' + QByteArray::number(event->size().height()) + '\n');
        out.close();
        QFile::remove(file_);
        QFile::rename(file_ + QStringLiteral(".new"), file_);
    }

private:
    QString file_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: qt_window TITLE SIZE_FILE\n", stderr);
        return 2;
    }
    SizeReportingWindow window{QString::fromLocal8Bit(argv[2])};
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
