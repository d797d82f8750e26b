// SPDX-License-Identifier: MIT
// The search clip: a magnifying glass sweeping over an open folder, drawn
// frame by frame and looped from the first frame while a search runs.
#pragma once

#include <QWidget>

class QTimer;

class SearchAnimation : public QWidget {
    Q_OBJECT

public:
    static constexpr int FirstFrame = 1;
    static constexpr int LastFrame = 29;
    static constexpr int FrameInterval = 66;  // ms, about 15 frames a second
    static constexpr QSize ClipSize{80, 50};

    explicit SearchAnimation(QWidget* parent = nullptr);

    void play();  // from the first frame; nothing happens when it already plays
    void stop();
    bool active() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nextFrame();
    void drawFolder(QPainter& painter) const;
    void drawPaper(QPainter& painter) const;
    void drawMagnifier(QPainter& painter, QPointF centre) const;
    QPointF magnifierCentre() const;

    QTimer* ticker_;
    int frame_ = FirstFrame;
};
