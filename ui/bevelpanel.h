// A plain panel framed by up to two one-pixel bevels, outer and inner, each
// raised or lowered, in the button-face colour.
#pragma once

#include <QWidget>

class BevelPanel : public QWidget {
    Q_OBJECT

public:
    enum class Bevel { None, Raised, Lowered };

    BevelPanel(Bevel outer, Bevel inner, QWidget* parent = nullptr);

    Bevel Outer() const { return outer_; }
    Bevel Inner() const { return inner_; }
    int BevelWidth() const;  // pixels taken by the bevels on each side

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawBevel(QPainter& painter, QRect frame, Bevel bevel) const;

    Bevel outer_;
    Bevel inner_;
};
