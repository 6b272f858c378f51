/*
 * Lists the member's addresses in a table whose rows the model sorts into spacer, add and address
 * kinds. makeCell builds each row's widget, which lets presses through to the table. The list
 * loads when the view loads, on a pull and each time the screen appears. A tap on the edit button,
 * told apart by where the press fell, opens the edit form; the add row opens the add form; an
 * address row goes to the delegate and the screen pops. A swipe deletes an address on the server,
 * then from the model.
 */
#include "orders/AddressListController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/WidthWatcher.h"
#include "orders/AddAddressController.h"
#include "orders/AddressLines.h"
#include "orders/AddressListModel.h"
#include "orders/MemberAddress.h"
#include "orders/modifyAddrController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewTag.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Edit buttons are tagged row + this base, and updateAddr reverses it.
constexpr int kEditTagBase = 100;

QLabel *makeLabel(const QString &text, const QString &colour, const QRect &frame, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    FormStyle::setTextColor(label, AppConfig::colorWithHexString(colour));
    label->setGeometry(frame);
    return label;
}
} // namespace

AddressListController::AddressListController(QObject *parent)
    : ViewController(parent)
    , m_model(new AddressListModel(this))
{
}

const QList<QVariantMap> &AddressListController::addressArray() const
{
    return m_model->addresses();
}

void AddressListController::viewDidLoad()
{
    setTitle(QStringLiteral("我的收货地址"));
    FormStyle::setUpScreen(this, QStringLiteral("#ffffff"), [this] { backBtnClick(); });
    auto *add = new BarButtonItem(QStringLiteral("新增"));
    add->setAction(this, [this] { addAddrBtnClick(); });
    navigationItem()->setRightBarButtonItem(add);

    m_tableView = new QTableView(view());
    m_tableView->setObjectName(QStringLiteral("AddressTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    TouchScrolling::makePlainList(m_tableView, 0);
    // The minimum section size lets spacer rows be as low as kSpacerHeight.
    m_tableView->verticalHeader()->setMinimumSectionSize(AddressListModel::kSpacerHeight);
    // Rows take every touch themselves, so a swipe may start anywhere on a row, the edit
    // button included; where the tap fell tells the edit button from the row.
    m_tableView->viewport()->installEventFilter(this);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: #ececec; }"));
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    connect(m_tableView, &QTableView::clicked, this, &AddressListController::rowTapped);
    connect(m_model, &QAbstractItemModel::modelReset, this, &AddressListController::redraw);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &AddressListController::redraw);

    m_swipe = new SwipeToDelete(m_tableView);
    m_swipe->setButtonTitle(QStringLiteral("删除"));
    m_swipe->setCanDelete([](const QModelIndex &index) {
        return AddressListModel::kindOfRow(index.row()) == AddressListModel::Address;
    });
    // The table row is turned into an index into the address list before the removal.
    m_swipe->setCommit([this](const QModelIndex &index) { removeAddr(AddressListModel::addressForRow(index.row())); });

    // The address cells are placed for the list's width: made again when it changes.
    WidthWatcher::follow(m_tableView->viewport(), this, [this] { redraw(); });

    m_refreshHeader = new PullRefreshView(m_tableView);
    // A pull re-runs the full reload.
    connect(m_refreshHeader, &PullRefreshView::refreshRequested, this, &AddressListController::reloadDataSource);
    redraw();
    // The header starts refreshing as the list is set up.
    reloadDataSource();
}

void AddressListController::viewWillAppear(bool)
{
    // The list is fetched each time the screen appears, so an address saved in the add or edit
    // form shows on return.
    reloadTableView();
}

void AddressListController::getAddressList()
{
    AppServer::send(
        this, MemberAddress::get(),
        [this](const ServerReply &reply) {
            QList<QVariantMap> addresses;
            for (const QVariant &entry : reply.dataList()) {
                // Entries that are no record at all are left out.
                if (entry.typeId() == QMetaType::QVariantMap)
                    addresses.append(entry.toMap());
            }
            // The model takes the whole new list in place of the old one.
            m_model->setAddresses(addresses);
        },
        [this] {
            if (m_refreshHeader)
                m_refreshHeader->endRefresh();
        });
}

void AddressListController::reloadTableView()
{
    getAddressList();
}

void AddressListController::reloadDataSource()
{
    // The list is emptied before the request goes out, so the table is bare while the answer is
    // awaited.
    m_model->setAddresses({});
    getAddressList();
    if (m_refreshHeader)
        m_refreshHeader->endRefresh();
}

void AddressListController::removeAddr(int index)
{
    // An index outside the list sends nothing.
    if (index < 0 || index >= addressArray().size())
        return;
    // The answer names no record: the one whose id went out is looked up again when it comes,
    // since a reload meanwhile may have moved or dropped it.
    const QVariantMap record = addressArray().at(index);
    // The record is captured by value; its id is what the delete request carries.
    AppServer::send(this, MemberAddress::del(record.value(QStringLiteral("id"))), [this, record](const ServerReply &) {
        showHint(QStringLiteral("删除成功"));
        const QList<QVariantMap> &shown = addressArray();
        for (int i = 0; i < shown.size(); ++i) {
            // The record is matched with sameRecord rather than by its old position, and only the
            // first match is removed.
            if (MemberAddress::sameRecord(shown.at(i), record)) {
                m_model->removeAddress(i);
                return;
            }
        }
    });
}

void AddressListController::updateAddr(QAbstractButton *button)
{
    // For example, row 4 gives tag 104, and (104 - 100) / 2 - 1 = 1, the second address.
    const int index = (ViewTag::tag(button) - kEditTagBase) / 2 - 1;
    if (index < 0 || index >= addressArray().size())
        return;
    // The edit form is filled from the record's map.
    auto *form = new modifyAddrController;
    form->setAddrDict(addressArray().at(index));
    navigationController()->pushViewController(form, true);
}

void AddressListController::addAddrBtnClick()
{
    navigationController()->pushViewController(new AddAddressController, true);
}

void AddressListController::backBtnClick()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool AddressListController::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses are looked at: other events also come while the list is being taken down.
    if (event->type() == QEvent::MouseButtonPress && m_tableView && watched == m_tableView->viewport())
        m_pressedAt = static_cast<QMouseEvent *>(event)->position().toPoint();
    // The event is still passed on, so the table sees the press as usual.
    return ViewController::eventFilter(watched, event);
}

void AddressListController::rowTapped(const QModelIndex &index)
{
    const int row = index.row();
    // The last press, in viewport coordinates, is mapped into the cell; the edit button's geometry
    // is in cell coordinates.
    if (QWidget *cell = m_tableView->indexWidget(index)) {
        auto *edit = cell->findChild<QPushButton *>(QStringLiteral("editButton"));
        if (edit && edit->geometry().contains(cell->mapFrom(m_tableView->viewport(), m_pressedAt))) {
            updateAddr(edit);
            return;
        }
    }
    // Row 1 is the add row.
    if (row == 1) {
        addAddrBtnClick();
        return;
    }
    const int address = AddressListModel::addressForRow(row);
    if (address < 0 || address >= addressArray().size())
        return;
    const QVariantMap record = addressArray().at(address);
    // The record goes to the delegate only if one is set; the screen pops either way.
    if (hasAddrDelegate())
        m_addrDelegate->getSelectAddrItem(record);
    backBtnClick();
}

void AddressListController::redraw()
{
    if (!m_tableView)
        return;
    // Any open delete button is hidden, since every row widget is rebuilt below.
    if (m_swipe)
        m_swipe->hideDeleteButton();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        // Each row's height is the height of the model's size hint.
        m_tableView->setRowHeight(row, index.data(Qt::SizeHintRole).toSize().height());
        m_tableView->setIndexWidget(index, makeCell(row));
    }
    // The rows take their places now, not on the view's next layout pass.
    m_tableView->doItemsLayout();
}

QWidget *AddressListController::makeCell(int row)
{
    auto *cell = new QWidget;
    // The cell lets every press through to the table, which handles swipes and clicks; the edit
    // button is found later by position.
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    const AddressListModel::Kind kind = AddressListModel::kindOfRow(row);
    FormStyle::setBackground(cell, AppConfig::colorWithHexString(kind == AddressListModel::Spacer ? QStringLiteral("#ececec")
                                                                                                  : QStringLiteral("#ffffff")));
    if (kind == AddressListModel::AddRow) {
        auto *icon = new PlainLabel(cell);
        icon->setPixmap(ImageLibrary::named(QStringLiteral("jiahaoOrder"), QSize(20, 20)));
        icon->setGeometry(15, 12, 20, 20);
        auto *title = makeLabel(QStringLiteral("新增收货地址"), QStringLiteral("#ff5341"), QRect(45, 0, 200, 45), cell);
        title->setObjectName(QStringLiteral("addRowTitle"));
    } else if (kind == AddressListModel::Address) {
        const QVariantMap record = addressArray().at(AddressListModel::addressForRow(row));
        const int w = m_tableView->viewport()->width();
        // The inset of 40 matches the edit button, 40 wide at w - 40.
        AddressLines::addTo(cell, record, w, 40);
        auto *edit = new QPushButton(cell);
        edit->setObjectName(QStringLiteral("editButton"));
        edit->setIcon(QIcon(ImageLibrary::named(QStringLiteral("img_update"), QSize(20, 20))));
        edit->setIconSize(QSize(20, 20));
        edit->setFocusPolicy(Qt::NoFocus);
        // The image sits 10 points above the button's middle.
        edit->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding-bottom: 10px; }"));
        edit->setGeometry(w - 40, 0, 40, 40);
        // The tag ties the button to its row for updateAddr.
        ViewTag::set(edit, row + kEditTagBase);
    }
    return cell;
}
