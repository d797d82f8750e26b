// SPDX-License-Identifier: MIT
#include "devicepropertiesdialog.h"

#include "devicefacts.h"
#include "devicewording.h"
#include "displaytext.h"

#include <QByteArray>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

namespace {

// Two lowercase digits per byte, a blank between bytes.
QString hexText(std::span<const std::uint8_t> value) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())).toHex(' '));
}

// Printable ASCII as it is, every other byte as '.', so that no byte can
// drive the layout and the columns line up with the hex.
QString printableText(std::span<const std::uint8_t> value) {
    QString text;
    for (const std::uint8_t byte : value) {
        text += byte >= 0x20 && byte < 0x7F ? QLatin1Char(static_cast<char>(byte)) : QLatin1Char('.');
    }
    return text;
}

}  // namespace

DevicePropertiesDialog::DevicePropertiesDialog(const lumivex::DeviceTable& table, std::size_t n,
                                               const lumivex::InterfaceList& interfaces, QWidget* parent)
    : QDialog(parent) {
    setObjectName("devicePropertiesDialog");
    const lumivex::DeviceFacts summary = lumivex::deviceFacts(table, n, interfaces);
    const QString caption = QString::fromStdString(lumivex::displayText(table.deviceCaption(n)));
    setWindowTitle(tr("Properties of %1").arg(caption));

    auto* form = new QFormLayout;
    addRow(form, "deviceName", tr("Name:"), QString::fromStdString(lumivex::displayText(table.deviceName(n))));
    addRow(form, "deviceAddress", tr("Address:"), QString::fromStdString(summary.address));
    addRow(form,
           "deviceLink",
           tr("Link:"),
           summary.url.empty() ? notOwnAddressText(summary) : QString::fromStdString(summary.url));
    addRow(form, "deviceInterface", tr("Interface:"), interfaceText(summary));
    addRow(form, "deviceSender", tr("Sender:"), senderText(summary));
    QLabel* reachability = addRow(form, "deviceReachability", tr("Reachability:"), reachabilityDetails(summary));
    // A device on another network has a long line on why its page may not open.
    if (summary.reachability == lumivex::Reachability::OtherNetwork) {
        reachability->setWordWrap(true);
    }
    addRow(form, "deviceAnswered", tr("Answered:"), tr("%1 ms after the request").arg(summary.answeredMs));

    fields_ = new QTableWidget(0, FieldColumnCount, this);
    fields_->setObjectName("fieldTable");
    fields_->setHorizontalHeaderLabels({tr("Type"), tr("Length"), tr("Hex"), tr("Text")});
    fields_->verticalHeader()->hide();
    fields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fields_->setSelectionBehavior(QAbstractItemView::SelectRows);
    fields_->setWordWrap(false);
    fillFields(table.deviceFields(n));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* fieldsLabel = new QLabel(tr("Fields:"), this);
    fieldsLabel->setBuddy(fields_);
    layout->addWidget(fieldsLabel);
    layout->addWidget(fields_, 1);
    layout->addWidget(buttons);
    fitToContents();
}

// Opens at the size laid out for the default font, or wider, so that every
// column of the table shows whole at the font in use. On a screen too narrow
// for that, the hex wraps between bytes and makes room for the rest.
void DevicePropertiesDialog::fitToContents() {
    fields_->resizeColumnsToContents();
    const QMargins margins = layout()->contentsMargins();
    // The vertical scroll bar's room is kept: a long list of fields may need it.
    const int chrome = 2 * fields_->frameWidth() + fields_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                       margins.left() + margins.right();
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const int room = available.width() * 9 / 10;
    int width = fields_->horizontalHeader()->length() + chrome;
    if (width > room) {
        const int hex = fields_->columnWidth(HexColumn) - (width - room);
        fields_->setColumnWidth(HexColumn, std::max(hex, fields_->horizontalHeader()->sectionSizeHint(HexColumn)));
        fields_->setWordWrap(true);
        fields_->resizeRowsToContents();
        width = room;
    }
    fields_->horizontalHeader()->setStretchLastSection(true);
    resize(QSize(width, sizeHint().height()).expandedTo(LaidOutSize).boundedTo(available.size()));
}

// Device text may hold '<': every value is plain text, and selectable so it can be copied.
QLabel* DevicePropertiesDialog::addRow(QFormLayout* form, const char* name, const QString& label,
                                       const QString& value) {
    auto* shown = new QLabel(value, this);
    shown->setObjectName(name);
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(label, shown);
    return shown;
}

// One row per stored field, by ascending type. A longer value was cut to
// what the table keeps; its received length is shown as it came.
void DevicePropertiesDialog::fillFields(const std::vector<lumivex::StoredField>& fields) {
    for (const lumivex::StoredField& field : fields) {
        const int row = fields_->rowCount();
        fields_->insertRow(row);
        const auto cell = [this, row](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            if (column == TypeColumn || column == LengthColumn) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else {
                // Fixed width, so that values of one length line up from row to row.
                item->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            }
            fields_->setItem(row, column, item);
        };
        cell(TypeColumn, QString::number(field.type));
        cell(LengthColumn, QString::number(field.length));
        cell(HexColumn, hexText(field.value));
        cell(TextColumn, printableText(field.value));
    }
}
