/*
 * Walks the region tree in up to three levels. Each level entered fetches its list (the provinces,
 * or the children of the record picked above it), keeps it in m_lists and draws it as index
 * widgets over a one-column model. m_ceng is the level asked for and m_shownLevel the level on
 * screen; they differ while a request is out. The third pick joins the three names for the
 * delegate, then the picker pops.
 */
#include "orders/AddrCityController.h"

#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/WidthWatcher.h"
#include "orders/AreaLookup.h"
#include "platform/foundation/Format.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TouchScrolling.h"

#include <QVBoxLayout>

namespace {
// Records are matched by the described text of their ids, so two records match when
// Format::describe gives the same text for both ids.
QString idText(const QVariantMap &record)
{
    return Format::describe(record.value(QStringLiteral("id")));
}
} // namespace

AddrCityController::AddrCityController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

void AddrCityController::viewDidLoad()
{
    setTitle(QStringLiteral("选择地区"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    m_tableView = new QTableView(view());
    m_tableView->setObjectName(QStringLiteral("AreaTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: #ececec; }"));
    TouchScrolling::makePlainList(m_tableView, AreaLookup::kRowHeight);
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    connect(m_tableView, &QTableView::clicked, this, &AddrCityController::rowTapped);
    // The rows are placed for the list's width: made again when it changes.
    WidthWatcher::follow(m_tableView->viewport(), this, [this] { showLevel(m_shownLevel); });
    // The first load is the province list, since m_ceng starts at 1.
    reloadTableView();
}

void AddrCityController::reloadTableView()
{
    const int level = m_ceng;
    // Levels 2 and 3 are asked for by the record tapped above them; its id goes as received.
    const QVariantMap parent = level > 1 ? m_selected[level - 2] : QVariantMap();
    ServerRequest request = level == 1 ? AreaLookup::provinces(true) : AreaLookup::children(parent.value(QStringLiteral("id")));
    request.waiting = ServerRequest::Waiting::HudInView;
    hideHud();
    AppServer::send(
        this, request,
        [this, level, parent](const ServerReply &reply) {
            // An answer for a parent the member has since left is no longer wanted.
            if (level > 1 && idText(m_selected[level - 2]) != idText(parent))
                return;
            // The list is kept for its level, so a later "上一层" can show it again without a
            // request. showLevel then draws m_ceng, the level last asked for.
            m_lists[level - 1] = AreaLookup::records(reply);
            showLevel(m_ceng);
        },
        [this, level] {
            // The level was raised before its list came: back to the one on screen.
            if (level == m_ceng && level != m_shownLevel) {
                // Once this level's list has been shown, m_shownLevel equals level and this branch
                // is skipped, so it only acts when the list never came up. The right button is
                // reset for the level kept.
                m_ceng = m_shownLevel;
                reloadRight();
            }
        });
}

void AddrCityController::reloadTableViewPrev()
{
    // Provinces have nothing above them; reloadRight also clears the button at level 1.
    if (m_ceng <= 1)
        return;
    // For example, from districts (3) back to cities (2): the held city list is redrawn and the
    // button stays, since level 2 still has a level above it.
    --m_ceng;
    reloadRight();
    showLevel(m_ceng);
}

void AddrCityController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void AddrCityController::rowTapped(const QModelIndex &index)
{
    // Only the list on screen is ever picked from.
    const int level = m_shownLevel;
    // Taps are read against the list on screen, not m_ceng, so a tap while a deeper list loads
    // picks from what the member sees.
    const QList<QVariantMap> &list = m_lists[level - 1];
    if (index.row() < 0 || index.row() >= list.size())
        return;
    // A pick overwrites only its own level's record.
    m_selected[level - 1] = list.at(index.row());
    // Levels 1 and 2 go one deeper. m_ceng rises first, so the new button and the request both use
    // the new level.
    if (level < 3) {
        m_ceng = level + 1;
        reloadRight();
        reloadTableView();
        return;
    }
    // Province, city and district names are joined with nothing between them.
    const QString region = AreaLookup::name(m_selected[0]) + AreaLookup::name(m_selected[1]) + AreaLookup::name(m_selected[2]);
    // The delegate is called only while the QObject it was set with still exists.
    if (m_delegateLifetime && m_addrCityDelegate)
        m_addrCityDelegate->AddrCityControllerString(region);
    backPage();
}

void AddrCityController::reloadRight()
{
    if (m_ceng == 1) {
        navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    // Each call puts a new "上一层" item in the right slot.
    auto *up = new BarButtonItem(QStringLiteral("上一层"));
    up->setAction(this, [this] { reloadTableViewPrev(); });
    navigationItem()->setRightBarButtonItem(up);
}

void AddrCityController::showLevel(int level)
{
    m_shownLevel = level;
    const QList<QVariantMap> &list = m_lists[level - 1];
    // The model is emptied and refilled with one non-editable item per record. Each row's widget
    // is built at the viewport's current width, and WidthWatcher redoes this when the width
    // changes.
    m_model->removeRows(0, m_model->rowCount());
    m_model->insertRows(0, int(list.size()));
    const int width = m_tableView->viewport()->width();
    for (int row = 0; row < list.size(); ++row) {
        auto *item = new QStandardItem(AreaLookup::name(list.at(row)));
        item->setEditable(false);
        m_model->setItem(row, item);
        m_tableView->setIndexWidget(item->index(), AreaLookup::makeRow(item->text(), 15, width));
    }
    // The rows take their places now, not on the view's next layout pass.
    m_tableView->doItemsLayout();
}
