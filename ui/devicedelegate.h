// SPDX-License-Identifier: MIT
// Draws a device's row of a list view in icon mode: the icon over its
// caption. The grid cell is sized from the view's font, so that the caption
// wraps under the icon whatever the font: the address on a line of its own or
// after the name, never cut, and the name whole or wrapped. A caption that
// still does not fit is shown with the name shortened and the address whole,
// as the address is what tells devices apart and what Open opens. The tooltip
// is shown as the plain text it is, wrapped at a readable width: one that
// looks like markup would otherwise be read as markup, and device names may
// hold '<'.
#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QStringList>
#include <QStyledItemDelegate>

class QIcon;
class QListView;

class DeviceDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Lines of caption that a grid cell holds under the icon: a name over two
    // and the address, or a name and the address over one each.
    static constexpr int CaptionLines = 3;
    // A tooltip line is wrapped at about this many characters.
    static constexpr int ToolTipLineChars = 60;

    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The grid cell for the view's font and icon size: the icon over
    // CaptionLines lines of caption, each as wide as the widest dotted
    // address; never smaller than least, the cell laid out for the default font.
    static QSize gridSize(const QListView* view, QSize least);

    // The caption as the view draws the index's row: the whole caption, or
    // the name shortened so that the address stays whole.
    QString shownCaption(const QModelIndex& index, const QListView* view) const;
    // The shown caption's lines as the row wraps them under its icon.
    QStringList shownLines(const QModelIndex& index, const QListView* view) const;

    // The plain text as a tooltip's rich text, its lines wrapped at
    // ToolTipLineChars characters of the font but never wider than widest.
    static QString toolTipText(const QString& plain, const QFont& font, int widest);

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

    static CaptionRoom captionRoom(const QListView* view, const QIcon& icon, QSize cell);

    // The shown captions by whole caption, for the room they were worked out
    // in: the view asks again at every layout and paint, and shortening
    // lays the text out many times.
    mutable CaptionRoom cachedRoom_;
    mutable QHash<QString, QString> shownCaptions_;

    // What an icon view's row size follows beside its caption.
    struct SizeRoom {
        QFont font;
        QSize iconSize;
        QSize cell;
        QSize grid;
        bool operator==(const SizeRoom& other) const = default;
    };
    // The rows' sizes by whole caption, for the room they were worked out in.
    mutable SizeRoom sizeRoom_;
    mutable QHash<QString, QSize> sizes_;
};
