// The yardstick of the app's start-up: a bare Qt window, linking the Qt modules the app links,
// that shows one Chinese label. Prints the milliseconds from main() to its first drawn frame,
// as `velmora --screenshot FILE --frame-time` does for the home tab.
#include "platform/ui/FirstFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QWidget window;
    window.resize(375, 667); // the app window's default size
    auto *column = new QVBoxLayout(&window);
    column->addWidget(new QLabel(QStringLiteral("附近的牌馆"), &window), 0, Qt::AlignCenter);
    qint64 ms = -1;
    const FirstFrame frame(&window, clock, [&](qint64 elapsed) {
        ms = elapsed;
        app.quit();
    });
    window.show();
    app.exec();
    std::printf("first frame: %lld ms\n", static_cast<long long>(ms));
    return ms < 0 ? 1 : 0;
}
