// The yardstick for the window program's start-up: the smallest Qt Widgets
// program that shows a window of the same size and caption.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Minimal Qt window");
    window.resize(334, 363);
    window.show();
    return application.exec();
}
