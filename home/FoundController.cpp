/*
 * Builds the "发现" tab as a one-column table filled from two index-aligned lists, titles and image
 * names, where row 0 is an empty grey spacer. A custom delegate paints every row, and a click
 * passes only its row number to didSelectRow, which opens the share sheet or pushes the screen for
 * that row. Rows are neither editable nor selectable, and the table stretches to fill the whole
 * view.
 */
#include "home/FoundController.h"

#include "core/AppColours.h"
#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/ShareSheet.h"
#include "home/NearCardController.h"
#include "home/ScanQrCodeController.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchScrolling.h"

#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kSpacerHeight = 10;
constexpr int kFoundRowHeight = 50;
constexpr int kImageSide = 25;

// Row 0 is a grey spacer; the others a white row with the image, the text, a disclosure
// chevron and a thin line at the bottom.
class FoundCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Row 0 gets only the grey fill. Every other row is painted between save() and restore(), so
    // the font, pen and antialiasing set here do not carry over into the next cell.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect cell = option.rect;
        if (index.row() == 0) {
            painter->fillRect(cell, AppConfig::colorWithHexString(QStringLiteral("#ececec")));
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(cell, Qt::white);
        // The image name comes from the DecorationRole. A null pixmap leaves the text 15 pixels
        // from the left edge instead of after the icon.
        const QPixmap image = ImageLibrary::named(index.data(Qt::DecorationRole).toString(), QSize(kImageSide, kImageSide));
        int textLeft = cell.left() + 15;
        if (!image.isNull()) {
            // The icon is centred vertically in the 50-pixel row: (50 − 25) / 2 = 12 pixels from
            // the top, then the text starts 25 + 15 pixels further right.
            painter->drawPixmap(QRect(textLeft, cell.top() + (kFoundRowHeight - kImageSide) / 2, kImageSide, kImageSide), image);
            textLeft += kImageSide + 15;
        }
        QFont font = option.font;
        font.setPixelSize(16);
        painter->setFont(font);
        painter->setPen(AppConfig::colorWithHexString(QStringLiteral("#454545")));
        // The text box stops 40 pixels short of the right edge, which leaves room for the chevron
        // drawn 15 pixels in.
        painter->drawText(QRect(textLeft, cell.top(), cell.right() - 40 - textLeft, kFoundRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        // Disclosure indicator.
        painter->setPen(QPen(AppColours::chevron(), 2));
        // The tip sits at mid-height (25 pixels) and each arm reaches 6 pixels back and 6 up or
        // down, drawn as an open two-segment line.
        const QPointF tip(cell.right() - 15, cell.top() + kFoundRowHeight / 2.0);
        painter->drawPolyline(QPolygonF{tip + QPointF(-6, -6), tip, tip + QPointF(-6, 6)});
        // A half-pixel separator at y + 49.5. Like the chevron it is placed from the fixed
        // 50-pixel height, not from the cell's own height.
        painter->fillRect(QRectF(cell.left(), cell.top() + 49.5, cell.width(), 0.5),
                          AppConfig::colorWithHexString(QStringLiteral("#ececec")));
        painter->restore();
    }
};
} // namespace

void FoundController::viewDidLoad()
{
    FormStyle::setBackground(view(), AppConfig::colorWithHexString(QStringLiteral("#ececec")));
    // Both lists must stay in step: the title and image of row n share index n, and index 0 is
    // empty in both for the spacer. didSelectRow's cases depend on this order.
    m_dataSource = {QString(), QStringLiteral("邀请好友"), QStringLiteral("附近牌友"), QStringLiteral("邀请通讯录好友"),
                    QStringLiteral("扫一扫")};
    m_dataSourceImg = {QString(), QStringLiteral("yaoqing"), QStringLiteral("fujin"), QStringLiteral("tianjia"),
                       QStringLiteral("saosao")};

    m_model = new QStandardItemModel(0, 1, this);
    for (int row = 0; row < m_dataSource.size(); ++row) {
        auto *item = new QStandardItem(m_dataSource.at(row));
        // value() yields an empty name when the image list is shorter, so such a row simply draws
        // without an icon.
        item->setData(m_dataSourceImg.value(row), Qt::DecorationRole);
        item->setEditable(false);
        item->setSelectable(false);
        m_model->appendRow(item);
    }

    m_tableView = new QTableView(view());
    m_tableView->setObjectName(QStringLiteral("foundTable"));
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new FoundCellDelegate(m_tableView));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    // All rows get the 50-pixel list height here. Row 0 is then taken down to the spacer's 10
    // pixels, with the header's minimum section size lowered to match.
    TouchScrolling::makePlainList(m_tableView, kFoundRowHeight);
    m_tableView->verticalHeader()->setMinimumSectionSize(kSpacerHeight);
    m_tableView->setRowHeight(0, kSpacerHeight);
    TouchScrolling::enable(m_tableView);
    // Only the row number is passed on; the spacer row and any unknown row fall through to the
    // default case.
    connect(m_tableView, &QTableView::clicked, this, [this](const QModelIndex &index) { didSelectRow(index.row()); });
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
}

void FoundController::didSelectRow(int row)
{
    NavigationController *navigation = navigationController();
    // Cases 1–4 follow the order of m_dataSource: share, nearby, address book, scan.
    switch (row) {
    case 1:
        share();
        break;
    case 2:
        navigation->pushViewController(new NearCardController, true);
        break;
    case 3:
        ScreenDirectory::push(navigation, Screen::AddressBook{});
        break;
    case 4:
        navigation->pushViewController(new ScanQrCodeController, true);
        break;
    default:
        break;
    }
}

void FoundController::share()
{
    ShareSheet::present(this, ShareSheet::AppKey::None);
}
