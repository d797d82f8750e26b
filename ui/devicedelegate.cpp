// SPDX-License-Identifier: MIT
#include "devicedelegate.h"

#include "devicelistmodel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QIcon>
#include <QListView>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {

// A caption cache of every listed device fits well under this; past it the
// captions of earlier searches go.
constexpr qsizetype MaxCachedCaptions = 4096;

// The height that the text takes when laid out as the list lays out a row's
// caption: wrapped at word boundaries, or anywhere in a word too long for a line.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(wrapping);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

}  // namespace

bool DeviceDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    const QString text = index.data(Qt::ToolTipRole).toString();
    if (event->type() != QEvent::ToolTip || text.isEmpty()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(text), view->viewport(), option.rect);
    return true;
}

void DeviceDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (const auto* view = qobject_cast<const QListView*>(option->widget)) {
        option->text = shownCaption(index, view);
    }
}

// The text starts under the icon, where the style puts it. The same for
// every row, as every row has an icon of the same size and some caption
// (never an empty one: it holds the address), and the style places a text
// by whether there is one, not by what it says.
DeviceDelegate::CaptionRoom DeviceDelegate::captionRoom(const QListView* view, const QIcon& icon) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = QRect(QPoint(0, 0), view->gridSize());
    option.features =
        QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText;
    option.decorationPosition = QStyleOptionViewItem::Top;
    option.decorationSize = view->iconSize();
    option.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.icon = icon;
    option.text = QStringLiteral("0.0.0.0");  // stands in for the captions
    QStyle* style = view->style();
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int top = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view).top();
    return CaptionRoom{option.font, view->gridSize().width() - 2 * textMargin,
                       view->gridSize().height() - top - textMargin};
}

QString DeviceDelegate::shownCaption(const QModelIndex& index, const QListView* view) const {
    const QString caption = index.data(Qt::DisplayRole).toString();
    // Without a grid a row is as tall as its caption needs.
    if (!view->gridSize().isValid()) {
        return caption;
    }
    const CaptionRoom room = captionRoom(view, index.data(Qt::DecorationRole).value<QIcon>());
    if (room != cachedRoom_ || shownCaptions_.size() >= MaxCachedCaptions) {
        cachedRoom_ = room;
        shownCaptions_.clear();
    }
    if (const auto cached = shownCaptions_.constFind(caption); cached != shownCaptions_.constEnd()) {
        return *cached;
    }
    const auto fits = [&room](const QString& text) {
        return wrappedHeight(text, room.font, room.width) <= room.height;
    };
    QString shown = caption;
    if (!fits(caption)) {
        const QString name = index.data(DeviceListModel::NameRole).toString();
        const QString address = QLatin1Char(' ') + index.data(DeviceListModel::AddressRole).toString();
        // The longest shortened name that still leaves room for the address.
        const QFontMetrics metrics = view->fontMetrics();
        int shortest = 0;
        int longest = metrics.horizontalAdvance(name);
        while (shortest < longest) {
            const int middle = (shortest + longest + 1) / 2;
            if (fits(metrics.elidedText(name, Qt::ElideRight, middle) + address)) {
                shortest = middle;
            } else {
                longest = middle - 1;
            }
        }
        shown = metrics.elidedText(name, Qt::ElideRight, shortest) + address;
    }
    shownCaptions_.insert(caption, shown);
    return shown;
}
