// A plain panel framed by up to two one-pixel bevels, outer and inner, each
// raised or lowered, in the button-face colour.
#pragma once

#include <QWidget>

class BevelPanel : public QWidget {
    Q_OBJECT

public:
    enum class Bevel { None, Raised, Lowered };

    BevelPanel(Bevel outer, Bevel inner, QWidget* parent = nullptr);

    Bevel outer() const { return outer_; }
    Bevel inner() const { return inner_; }
    int bevelWidth() const;  // pixels taken by the bevels on each side

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBevel(QPainter& painter, QRect frame, Bevel bevel) const;

    Bevel outer_;
    Bevel inner_;
};
