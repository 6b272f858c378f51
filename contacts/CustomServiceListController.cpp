/*
 * Shows a fixed list of customer-service accounts and opens a one-to-one chat with the account the
 * user taps. Rows go into a one-column QStandardItemModel: one row per account, plus a final hint
 * row. Every row is drawn by an index widget from makeCell, and makeCells builds them all again
 * whenever the viewport width changes. accounts and isCustomServiceAccount are static, so other
 * code can tell a service account from an ordinary user name without creating this screen.
 */
#include "contacts/CustomServiceListController.h"

#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/UserProfileManager.h"
#include "core/WidthWatcher.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"

#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Row height is used both for the table rows and for the cells drawn into them, so the two stay
// matched.
constexpr int kServiceRowHeight = 50;

// Draws a one-pixel rule across the parent's current width, so the parent must already be sized;
// makeCell resizes each cell before calling this.
QWidget *line(QWidget *parent, int y, double opacity)
{
    auto *view = new QWidget(parent);
    view->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, %1);").arg(opacity));
    view->setGeometry(0, y, parent->width(), 1); // half a point: one pixel at the phone's scale
    return view;
}
} // namespace

CustomServiceListController::CustomServiceListController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

const QList<CustomServiceListController::Account> &CustomServiceListController::accounts()
{
    // The list is built on first use and the same instance is returned from then on; its order is
    // the order of the rows.
    static const QList<Account> fixed = {
        {QStringLiteral("vlkf0001"), QStringLiteral("会员客服"), QStringLiteral("chatListCellHead")},
        {QStringLiteral("vlkf0002"), QStringLiteral("牌馆客服"), QStringLiteral("custom_pg")},
        {QStringLiteral("vlkf0003"), QStringLiteral("名师客服"), QStringLiteral("custom_ms")},
        {QStringLiteral("vlkf0004"), QStringLiteral("活动客服"), QStringLiteral("custom_act")},
        {QStringLiteral("vlkf0005"), QStringLiteral("商城客服"), QStringLiteral("custom_sc")},
    };
    return fixed;
}

bool CustomServiceListController::isCustomServiceAccount(const QString &username)
{
    const QList<Account> &all = accounts();
    // Matching is exact and case-sensitive on the login name; nick names are not compared.
    return std::any_of(all.cbegin(), all.cend(), [&username](const Account &account) { return account.loginName == username; });
}

QString CustomServiceListController::hintText()
{
    return QStringLiteral("为了更好的为您服务，请选择咨询类别！");
}

void CustomServiceListController::viewDidLoad()
{
    QWidget *root = view();
    root->setStyleSheet(QStringLiteral("background: white;"));
    setTitle(QStringLiteral("客服列表"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fanhui"))));
    back->setAction(this, [this] { backBtn(); });
    navigationItem()->setLeftBarButtonItem(back);

    // A copy is kept so that the rows and rowTapped index into the same list.
    m_dataSource = accounts();

    m_tabelView = new QTableView(root);
    m_tabelView->setObjectName(QStringLiteral("CustomServiceTable"));
    m_tabelView->setModel(m_model);
    m_tabelView->setFrameShape(QFrame::NoFrame);
    m_tabelView->setShowGrid(false);
    // The grouped-table grey behind the rows.
    m_tabelView->setStyleSheet(QStringLiteral("QTableView { background: rgb(239, 239, 244); color: transparent; }"));
    // The stylesheet above makes the item text transparent, so only the index widgets show and the
    // model's text is not drawn beneath them.
    TouchScrolling::makePlainList(m_tabelView, kServiceRowHeight);
    TouchScrolling::enable(m_tabelView);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabelView);
    connect(m_tabelView, &QTableView::clicked, this, [this](const QModelIndex &index) { rowTapped(index.row()); });

    // One extra row holds the hint: with five accounts there are six rows, and row 5 is the hint.
    const int rows = int(m_dataSource.size()) + 1;
    m_model->insertRows(0, rows);
    for (int row = 0; row < rows; ++row) {
        auto *item = new QStandardItem(row < m_dataSource.size() ? m_dataSource.at(row).nickName : hintText());
        item->setEditable(false);
        m_model->setItem(row, item);
    }
    // Heights are set per row so that they match the cells makeCell sizes to kServiceRowHeight.
    for (int row = 0; row < rows; ++row)
        m_tabelView->setRowHeight(row, kServiceRowHeight);
    makeCells();
    // The cells are placed for the list's width: made again when it changes.
    WidthWatcher::follow(m_tabelView->viewport(), this, [this] { makeCells(); });
}

void CustomServiceListController::makeCells()
{
    // Each call replaces every row's index widget, and the view deletes the one it replaces, so
    // calling this again on a width change does not pile up widgets.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_tabelView->setIndexWidget(m_model->index(row, 0), makeCell(row));
}

QWidget *CustomServiceListController::makeCell(int row)
{
    // Cells are sized from the viewport width at the time of the call, which is why makeCells
    // reruns when the width changes.
    const int width = m_tabelView->viewport()->width();
    auto *cell = new QWidget;
    cell->resize(width, kServiceRowHeight);
    // The hint row has no white background or rules, so it reads as a caption on the table's grey.
    if (row >= m_dataSource.size()) {
        cell->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *hint = new PlainLabel(hintText(), cell);
        hint->setFont(TextLayout::systemFont(15));
        hint->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 0.55); background: transparent;"));
        hint->setGeometry(15, 0, width - 30, 40);
        return cell;
    }
    const Account &account = m_dataSource.at(row);
    cell->setObjectName(QStringLiteral("CustomServiceCell"));
    cell->setAttribute(Qt::WA_StyledBackground);
    cell->setStyleSheet(QStringLiteral("#CustomServiceCell { background: white; }"));
    auto *image = new PlainLabel(cell);
    image->setScaledContents(true);
    image->setPixmap(ImageLibrary::named(account.head));
    // The 35-px icon sits at y 7 in the 50-high row, which is about (50 - 35) / 2 and nearly
    // centred.
    image->setGeometry(15, 7, 35, 35);
    auto *name = new PlainLabel(account.nickName, cell);
    name->setFont(TextLayout::systemFont(16));
    name->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 0.7); background: transparent;"));
    name->setGeometry(65, 0, width - 75, kServiceRowHeight);
    // Every account row gets a rule at its bottom and the first row also gets one on top, so the
    // white block is framed above and below.
    line(cell, kServiceRowHeight - 1, 0.3);
    if (row == 0)
        line(cell, 0, 0.2);
    return cell;
}

void CustomServiceListController::rowTapped(int row)
{
    // Taps on the hint row or outside the list do nothing.
    if (row < 0 || row >= m_dataSource.size())
        return; // the hint row
    const Account &account = m_dataSource.at(row);
    qDebug().noquote() << QStringLiteral("====:") << account.loginName << account.nickName << account.head;
    showHint(account.loginName);
    // The chat is opened as a single chat with the account's login name; the title comes from
    // UserProfileManager's nick-name lookup.
    ScreenDirectory::push(navigationController(),
                          Screen::ChatWith{account.loginName, ChatType::Single,
                                           UserProfileManager::sharedInstance()->getNickNameWithUsername(account.nickName)});
    qDebug().noquote() << QStringLiteral("我的客服");
}

void CustomServiceListController::backBtn()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
