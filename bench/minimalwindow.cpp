// SPDX-License-Identifier: MIT
// The yardstick for the window program's start-up: the smallest Qt Widgets
// program that shows a main window of the same size and caption kind with
// the same furniture, a menu bar and a status line, so that what it costs is
// not counted against the program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Minimal Qt window");
    QMenu* file = window.menuBar()->addMenu("&File");
    file->addAction("&Browse");
    file->addAction("E&xit", &window, &QWidget::close);
    window.menuBar()->addMenu("&View")->addAction("Lar&ge Image");
    window.menuBar()->addAction("&About");
    window.statusBar()->addWidget(new QLabel("Press F5 to search"), 1);
    window.resize(334, 363 + window.menuBar()->sizeHint().height());
    window.show();
    return application.exec();
}
