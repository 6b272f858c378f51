/*
 * Builds the goods order confirmation page as a one-column table whose rows are drawn as index
 * widgets: an address chooser, the chosen address, the product's name, price and quantity, and a
 * remark editor. The titles in m_dataSource set both the row count and each row's height. Every
 * row's widget is rebuilt at load and on each viewport resize, and the chosen-address row is also
 * rebuilt when the address book hands back a choice. Tapping the first row opens the address list
 * with this page as its delegate. The submit button gives BookingFlow a Booking built from the
 * product, the chosen address's id and the remark.
 */
#include "orders/Order_MallController.h"

#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "orders/AddressLines.h"
#include "orders/AddressListController.h"
#include "orders/BookingFlow.h"
#include "platform/foundation/Format.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TouchScrolling.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
const QString kMallRemarkPlaceholder = QStringLiteral("添加备注");
// These indices must match the positions in the m_dataSource titles set in viewDidLoad: 0 is the
// "收货地址" chooser, 1 is the untitled row under it and 5 is "备注".
constexpr int kAddressRow = 0;
constexpr int kChosenAddressRow = 1;
constexpr int kRemarkRow = 5;

// The label is parented to the cell, so it goes with the cell when setIndexWidget replaces that
// cell with a rebuilt one.
QLabel *cellLabel(const QString &text, const QString &colour, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    FormStyle::setTextColor(label, AppConfig::colorWithHexString(colour));
    return label;
}

// A value as text; missing and null values are the empty text.
QString text(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.isNull() ? QString() : Format::describe(value);
}
} // namespace

// The booking flow is made here with the page as its parent, so it exists before the view loads
// and lives as long as the page.
Order_MallController::Order_MallController(QObject *parent)
    : ViewController(parent)
    , m_booking(new BookingFlow(this))
{
}

void Order_MallController::viewDidLoad()
{
    setTitle(QStringLiteral("订单确认"));
    // The back action returns to the screen that opened this page.
    FormStyle::setUpScreen(this, QStringLiteral("#009e6f"), [this] { popToScreenBelow(1); });

    m_tableView = new QTableView(view());
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    TouchScrolling::makePlainList(m_tableView, 0);
    m_tableView->verticalHeader()->setMinimumSectionSize(1);
    TouchScrolling::enable(m_tableView);

    // The bottom bar on the green: the amount and the order button.
    m_totalLab = new PlainLabel(QStringLiteral("合计："), view());
    m_totalLab->setObjectName(QStringLiteral("totalLab"));
    m_priceLab = new PlainLabel(view());
    m_priceLab->setObjectName(QStringLiteral("priceLab"));
    m_submitButton = new QPushButton(QStringLiteral("提交订单"), view());
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setFixedSize(110, 36);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(15, 7, 15, 7);
    bar->setSpacing(2);
    bar->addWidget(m_totalLab);
    bar->addWidget(m_priceLab, 1);
    bar->addWidget(m_submitButton);
    auto *page = new QVBoxLayout(view());
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_tableView, 1);
    page->addLayout(bar);

    FormStyle::setTextColor(m_totalLab, Qt::white);
    FormStyle::setTextColor(m_priceLab, Qt::white);
    // The total is computed once, from the price and quantity set before the push; later calls to
    // the setters do not change this label.
    m_priceLab->setText(Format::string(QStringLiteral("%0.2f"), amount()));
    m_submitButton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #009e6f; border: none;"
                                                 " border-radius: 3px; font-size: 16px; }"
                                                 "QPushButton:disabled { color: #8fcfbb; }"));
    m_booking->setSubmitButton(m_submitButton);
    connect(m_submitButton, &QPushButton::clicked, this, &Order_MallController::submitButtonClick);

    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: #ececec; }"));
    // The empty second title marks the row that shows the chosen address; heightForRow and
    // cellForRow read these titles and their order.
    m_dataSource = {QStringLiteral("收货地址"), QString(), QStringLiteral("商品名称"), QStringLiteral("商品价格"),
                    QStringLiteral("商品数量"), QStringLiteral("备注")};
    buildRows();
    // The cells are laid out for the table's width: again when it changes.
    m_tableView->viewport()->installEventFilter(this);
    // Clicks reach the table because every cell is transparent for mouse events, except the remark
    // cell; didSelectRow acts only on the first row.
    connect(m_tableView, &QTableView::clicked, this, [this](const QModelIndex &index) { didSelectRow(index.row()); });
}

void Order_MallController::buildRows()
{
    // Items carry their title only in the accessible-text role, so the table paints no text under
    // the index widgets.
    m_model = new QStandardItemModel(0, 1, this);
    for (const QString &title : std::as_const(m_dataSource)) {
        auto *item = new QStandardItem;
        item->setData(title, Qt::AccessibleTextRole);
        item->setEditable(false);
        item->setSelectable(false);
        m_model->appendRow(item);
    }
    m_tableView->setModel(m_model);
    // Heights and widgets are set after setModel, because the index widgets must be attached to
    // indexes of the model the view shows.
    for (int row = 0; row < m_dataSource.size(); ++row)
        reloadRow(row);
}

bool Order_MallController::eventFilter(QObject *watched, QEvent *event)
{
    // Every row is rebuilt for the new width except the remark row, which reloadRow keeps, so the
    // editor is resized here instead. For example, a viewport 375 wide gives an editor 295 wide
    // beside the 80-pixel caption column.
    if (event->type() == QEvent::Resize && m_tableView && watched == m_tableView->viewport()) {
        for (int row = 0; row < m_dataSource.size(); ++row)
            reloadRow(row);
        if (m_bzTF)
            m_bzTF->setGeometry(80, 0, m_tableView->viewport()->width() - 80, 100);
    }
    return ViewController::eventFilter(watched, event);
}

void Order_MallController::reloadRow(int row)
{
    // The height is set even for the kept remark row.
    m_tableView->setRowHeight(row, heightForRow(row));
    // The remark view keeps its text across rebuilds: its cell is made once.
    if (row == kRemarkRow && m_bzTF)
        return;
    m_tableView->setIndexWidget(m_model->index(row, 0), cellForRow(row));
}

int Order_MallController::heightForRow(int row) const
{
    // The last row holds the 100-pixel remark editor. Untitled rows are gaps of 10 pixels, except
    // the chosen-address row, which grows to 60 once an address is set. Every other row is 45.
    if (row == m_dataSource.size() - 1)
        return 100;
    if (m_dataSource.value(row).isEmpty())
        return row == kChosenAddressRow && !m_addr.isEmpty() ? 60 : 10;
    return 45;
}

QWidget *Order_MallController::cellForRow(int row)
{
    // The cell has no parent of its own: setIndexWidget moves it into the table's viewport.
    auto *cell = new QWidget;
    const int width = m_tableView->viewport()->width();
    const QString title = m_dataSource.value(row);
    if (row == kChosenAddressRow) {
        FormStyle::setBackground(cell, AppConfig::colorWithHexString(QStringLiteral("#ececec")));
        // Without an address, this row stays a plain grey strip.
        if (!m_addr.isEmpty()) {
            AddressLines::addTo(cell, m_addr, width, 40);
        }
        // Every label AddressLines placed in the cell gets one object name, so the labels can be
        // found by that name.
        for (QLabel *label : cell->findChildren<QLabel *>())
            label->setObjectName(QStringLiteral("addressLabel"));
        // Taps go to the table.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        return cell;
    }
    FormStyle::setBackground(cell, Qt::white);
    if (row == kAddressRow) {
        // The chooser row shows only a red prompt; the chosen address is drawn in the row below
        // it.
        QLabel *choose = cellLabel(QStringLiteral("选择收货地址"), QStringLiteral("#ff0000"), cell);
        choose->setObjectName(QStringLiteral("chooseAddress"));
        choose->setGeometry(10, 0, width - 20, 45);
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        return cell;
    }
    QLabel *caption = cellLabel(title, QStringLiteral("#454545"), cell);
    // The editor is built only on the first pass. After that, reloadRow skips this row, so typed
    // text survives resizes. Its 100-pixel height matches heightForRow.
    if (row == kRemarkRow) {
        caption->setGeometry(10, 0, 70, 45);
        m_bzTF = new EMTextView(cell);
        m_bzTF->setObjectName(QStringLiteral("bzTF"));
        m_bzTF->setGeometry(80, 0, width - 80, 100);
        m_bzTF->setFrameShape(QFrame::NoFrame);
        QFont font = m_bzTF->font();
        font.setPixelSize(16);
        m_bzTF->setFont(font);
        m_bzTF->setTextColor(AppConfig::colorWithHexString(QStringLiteral("#454545")));
        m_bzTF->setPlaceholder(kMallRemarkPlaceholder);
        return cell;
    }
    // Indexed by row: rows 2, 3 and 4 show the name, price and quantity. The first two entries
    // only pad the array, since rows 0 and 1 return earlier.
    const QString values[] = {{}, {}, m_productName, m_productPrice, m_productCount};
    caption->setGeometry(10, 0, 70, 45);
    QLabel *value = cellLabel(values[row], QStringLiteral("#454545"), cell);
    value->setObjectName(QStringLiteral("value"));
    value->setGeometry(90, 0, width - 80, 45);
    auto *line = new QWidget(cell);
    FormStyle::setBackground(line, AppConfig::colorWithHexString(QStringLiteral("#ececec")));
    // A 1-pixel grey separator on the last pixel line of the 45-pixel row.
    line->setGeometry(10, 44, width - 10, 1);
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    return cell;
}

void Order_MallController::didSelectRow(int row)
{
    // Only the chooser row acts; the list gets this page as its address delegate, which receives
    // the choice through getSelectAddrItem.
    if (row != kAddressRow)
        return;
    NavigationController *navigation = navigationController();
    // Without a navigation controller, the tap does nothing.
    if (!navigation)
        return;
    auto *list = new AddressListController;
    list->setAddrDelegate(this);
    navigation->pushViewController(list, true);
}

void Order_MallController::getSelectAddrItem(const QVariantMap &item)
{
    // Rebuilding the chosen-address row changes its height from 10 to 60 once the address is
    // non-empty; before the view is built, the address is only stored.
    m_addr = item;
    if (m_tableView)
        reloadRow(kChosenAddressRow);
    // The receiver's name, phone and address stay out of the console.
    qDebug().noquote() << Format::string(QStringLiteral("======addr:%@"), m_addr.value(QStringLiteral("id")));
}

QString Order_MallController::remark() const
{
    // Before the remark row has been built, there is no editor and the remark is empty.
    return m_bzTF ? m_bzTF->text() : QString();
}

double Order_MallController::amount() const
{
    // The quantity is read as a whole number after trimming; text that is not one gives 0.
    return BookingFlow::amountOf(m_productPrice, m_productCount.trimmed().toLongLong());
}

void Order_MallController::submitButtonClick()
{
    // Ends editing first, so the remark read below includes the text just typed.
    endEditing();
    // A missing address gives a hint. A missing product, or an order already in flight, returns
    // without a word, so repeated taps send nothing more.
    if (m_addr.isEmpty()) {
        showHint(QStringLiteral("请选择收货地址"));
        return;
    }
    if (m_productId.isEmpty() || m_booking->isOrdering())
        return;
    BookingFlow::Booking booking;
    booking.request.path = QStringLiteral("shop/product/puyProduct.html");
    // The address id goes through text(), so a missing id is sent as empty text.
    booking.request.parameters = QVariantMap{
        {QStringLiteral("memberId"), AppConfig::getUserInfoByKey(QStringLiteral("id"))},
        {QStringLiteral("productId"), m_productId},
        {QStringLiteral("productCount"), m_productCount},
        {QStringLiteral("addrId"), text(m_addr, QStringLiteral("id"))},
        {QStringLiteral("remark"), remark()},
    };
    // The order number comes as plain text.
    booking.readOrder = [](const ServerReply &reply) { return BookingFlow::Order{reply.dataText(), QString()}; };
    // The amount, order type and order name travel with the booking; the name uses the same
    // "购买商品%@" wording as the goods detail page's paymentName.
    booking.amount = amount();
    booking.orderTypeValue = QStringLiteral("商城订单");
    booking.orderNameValue = Format::string(QStringLiteral("购买商品%@"), m_productName);
    m_booking->submit(booking);
}
