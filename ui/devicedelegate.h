// SPDX-License-Identifier: MIT
// Draws a device's row of a list view in icon mode: the icon over its
// caption. A caption that does not fit in the room under the icon is shown
// with the name shortened and the address whole, as the address is what
// tells devices apart and what Open opens. The tooltip is shown as the plain
// text it is: one that looks like markup would otherwise be read as markup,
// and device names may hold '<'.
#pragma once

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

class QIcon;
class QListView;

class DeviceDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The caption as the view draws the index's row: the whole caption, or
    // the name shortened so that the address stays whole.
    QString shownCaption(const QModelIndex& index, const QListView* view) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // Where a row lays out its caption: under the icon, in the rest of the
    // grid cell less a margin, across its width less the margins.
    struct CaptionRoom {
        QFont font;
        int width = 0;
        int height = 0;
        bool operator==(const CaptionRoom& other) const = default;
    };

    static CaptionRoom captionRoom(const QListView* view, const QIcon& icon);

    // The shown captions by whole caption, for the room they were worked out
    // in: the view asks again at every layout and paint, and shortening
    // lays the text out many times.
    mutable CaptionRoom cachedRoom_;
    mutable QHash<QString, QString> shownCaptions_;
};
