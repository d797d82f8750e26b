// SPDX-License-Identifier: MIT
#include "devicedelegate.h"

#include "devicelistmodel.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QListView>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// The caches hold a caption for each listed row and this many more; past
// that, the captions of earlier searches go (and their memory with them).
constexpr qsizetype SpareCachedCaptions = 4096;

bool cacheFull(qsizetype cached, const QModelIndex& index) {
    return cached >= 2 * static_cast<qsizetype>(index.model()->rowCount()) + SpareCachedCaptions;
}

// The text laid out as the style lays out a row's caption: wrapped at word
// boundaries, a word wider than a line left to overflow it (the style then
// elides that line).
struct WrappedText {
    QStringList lines;
    qreal height = 0;
    qreal widest = 0;
};

WrappedText wrapped(const QString& text, const QFont& font, int width) {
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    QTextLayout layout(text, font);
    layout.setTextOption(wrapping);
    WrappedText result;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        result.lines << text.mid(line.textStart(), line.textLength());
        result.height += line.height();
        result.widest = std::max(result.widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return result;
}

// A zero-width space between the characters, each of which a line may end on.
QString withBreaksAnywhere(const QString& word) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
    QString broken;
    qsizetype start = 0;
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        if (start > 0) {
            broken += QChar(0x200B);
        }
        broken += word.mid(start, end - start);
        start = end;
    }
    return broken;
}

// The height of one caption line: the layout rounds each line up on its own.
int lineHeight(const QFont& font) {
    return static_cast<int>(std::ceil(wrapped(QStringLiteral("0"), font, 1000).height));
}

// As wide as any dotted address as the caption lays it out: twelve of the
// widest digit and three dots.
int widestAddress(const QFont& font) {
    const QFontMetricsF metrics(font);
    QChar widest = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widest)) {
            widest = QLatin1Char(c);
        }
    }
    const QString part(3, widest);
    const QString address = QStringList{part, part, part, part}.join(QLatin1Char('.'));
    return static_cast<int>(std::ceil(wrapped(address, font, QWIDGETSIZE_MAX).widest));
}

int textMargin(const QListView* view) {
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

}  // namespace

bool DeviceDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    const QString text = index.data(Qt::ToolTipRole).toString();
    if (event->type() != QEvent::ToolTip || text.isEmpty()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QScreen* screen = QGuiApplication::screenAt(event->globalPos());
    if (screen == nullptr) {
        screen = view->screen();
    }
    // The text gets half the screen less two characters on each side for the
    // tooltip's own frame and margins.
    const QFont font = QToolTip::font();
    const int widest = screen->availableGeometry().width() / 2 - 4 * QFontMetrics(font).averageCharWidth();
    QToolTip::showText(event->globalPos(), toolTipText(text, font, widest), view->viewport(), option.rect);
    return true;
}

// A tooltip is a label that lays out rich text at a width of its own
// choosing, up to 80 characters, or past the screen for a line that may not
// wrap. Lines that fit are kept as they are; longer ones wrap in a table cell
// of the chosen width, which the label keeps, and a word wider than that
// cell may break anywhere. The text keeps its blanks.
QString DeviceDelegate::toolTipText(const QString& plain, const QFont& font, int widest) {
    const QFontMetrics metrics(font);
    const int readable = std::max(1, std::min(widest, metrics.averageCharWidth() * ToolTipLineChars));
    int longest = 0;
    for (const QString& line : plain.split(QLatin1Char('\n'))) {
        longest = std::max(longest, metrics.horizontalAdvance(line));
    }
    if (longest <= readable) {
        QString html = plain.toHtmlEscaped();
        html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(html);
    }
    QStringList lines = plain.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words) {
            if (metrics.horizontalAdvance(word) > readable) {
                word = withBreaksAnywhere(word);
            }
        }
        line = words.join(QLatin1Char(' ')).toHtmlEscaped();
    }
    const QString html = lines.join(QStringLiteral("<br>"));
    return QStringLiteral(
               "<table width=\"%1\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
               "<td style=\"white-space:pre-wrap\">%2</td></tr></table>")
        .arg(readable)
        .arg(html);
}

// The icon view asks for the size of every row it is told has changed, as
// when thousands of devices go lost at once; a caption is laid out alike
// each time for as long as the view's font, icon and cell stay.
QSize DeviceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* view = qobject_cast<const QListView*>(option.widget);
    if (view == nullptr) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    const SizeRoom room{option.font, option.decorationSize, option.rect.size(), view->gridSize()};
    if (room != sizeRoom_ || cacheFull(sizes_.size(), index)) {
        sizeRoom_ = room;
        sizes_.clear();
    }
    const QString caption = index.data(Qt::DisplayRole).toString();
    if (const auto cached = sizes_.constFind(caption); cached != sizes_.constEnd()) {
        return *cached;
    }
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.insert(caption, size);
    return size;
}

void DeviceDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A device that has stopped answering is drawn dimmed, icon and caption,
    // as the style draws what is disabled; it can still be selected.
    if (index.data(DeviceListModel::LostRole).toBool()) {
        option->state &= ~QStyle::State_Enabled;
        // Selected, it keeps looking lost: a paler highlight under dimmed text.
        const QPalette& palette = option->palette;
        QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
        highlight.setAlphaF(0.45F);
        option->palette.setColor(QPalette::Disabled, QPalette::Highlight, highlight);
        option->palette.setColor(
            QPalette::Disabled, QPalette::HighlightedText, palette.color(QPalette::Disabled, QPalette::Text));
    }
    if (const auto* view = qobject_cast<const QListView*>(option->widget)) {
        option->text = shownCaption(index, view);
    } else if (index.column() == DeviceListModel::NameColumn) {
        // The table shows the address in a column of its own.
        option->text = index.data(DeviceListModel::NameRole).toString();
    }
}

// The text starts under the icon, where the style puts it. The same for
// every row, as every row has an icon of the same size and some caption
// (never an empty one: it holds the address), and the style places a text
// by whether there is one, not by what it says.
DeviceDelegate::CaptionRoom DeviceDelegate::captionRoom(const QListView* view, const QIcon& icon, QSize cell) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = QRect(QPoint(0, 0), cell);
    option.features =
        QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText;
    option.decorationPosition = QStyleOptionViewItem::Top;
    option.decorationSize = view->iconSize();
    option.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.icon = icon;
    option.text = QStringLiteral("0.0.0.0");  // stands in for the captions
    const int margin = textMargin(view);
    const int top = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view).top();
    return CaptionRoom{option.font, cell.width() - 2 * margin, cell.height() - top - margin};
}

QSize DeviceDelegate::gridSize(const QListView* view, QSize least) {
    const int margin = textMargin(view);
    const CaptionRoom room = captionRoom(view, QIcon(), least);
    const int textTop = least.height() - margin - room.height;
    const QSize fromFont(widestAddress(view->font()) + 2 * margin,
                         textTop + CaptionLines * lineHeight(view->font()) + margin);
    return fromFont.expandedTo(least);
}

QString DeviceDelegate::shownCaption(const QModelIndex& index, const QListView* view) const {
    const QString caption = index.data(Qt::DisplayRole).toString();
    // Without a grid a row is as tall as its caption needs.
    if (!view->gridSize().isValid()) {
        return caption;
    }
    const CaptionRoom room = captionRoom(view, index.data(Qt::DecorationRole).value<QIcon>(), view->gridSize());
    if (room != cachedRoom_ || cacheFull(shownCaptions_.size(), index)) {
        cachedRoom_ = room;
        shownCaptions_.clear();
    }
    if (const auto cached = shownCaptions_.constFind(caption); cached != shownCaptions_.constEnd()) {
        return *cached;
    }
    // Fits when the style draws every line whole: none overflows, and all are in the room.
    const auto fits = [&room](const QString& text) {
        const WrappedText layout = wrapped(text, room.font, room.width);
        return layout.height <= room.height && layout.widest <= room.width;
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

QStringList DeviceDelegate::shownLines(const QModelIndex& index, const QListView* view) const {
    const QString shown = shownCaption(index, view);
    const int width =
        view->gridSize().isValid() ? view->gridSize().width() - 2 * textMargin(view) : view->viewport()->width();
    return wrapped(shown, view->font(), width).lines;
}
