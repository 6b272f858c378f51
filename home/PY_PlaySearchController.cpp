/*
 * Shows the plays of one card-game category and lets the member narrow them by name. viewDidLoad
 * builds a search bar over a list and asks the server for the plays of m_playTypeId, which must be
 * set before the view loads. The reply fills m_dataSourceOld; each change of the search text
 * filters it into m_dataSource and rebuilds the list. A tapped row is handed to the delegate, and
 * then the screen pops.
 */
#include "home/PY_PlaySearchController.h"

#include "core/AppServer.h"
#include "core/EMSearchBar.h"
#include "core/FormStyle.h"
#include "platform/ui/NavigationController.h"

#include <QListWidget>
#include <QVBoxLayout>

PY_PlaySearchController::PY_PlaySearchController(QObject *parent)
    : ViewController(parent)
{
}

void PY_PlaySearchController::viewDidLoad()
{
    setTitle(QStringLiteral("选择玩法"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });

    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_search = new EMSearchBar(view());
    m_search->setPlaceholder(QStringLiteral("搜索"));
    m_tableView = new QListWidget(view());
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setStyleSheet(QStringLiteral("QListWidget { background: white; font-size: 16px; color: #454545; outline: none; }"
                                              "QListWidget::item { border-bottom: 1px solid #ececec; padding-left: 10px; }"
                                              "QListWidget::item:selected { background: white; color: #454545; }"));
    column->addWidget(m_search);
    column->addWidget(m_tableView, 1);

    connect(m_search, &EMSearchBar::textDidBeginEditing, this, [this] { m_search->setShowsCancelButton(true, true); });
    connect(m_search, &EMSearchBar::textDidEndEditing, this, [this] { m_search->setShowsCancelButton(false, true); });
    connect(m_search, &EMSearchBar::textDidChange, this, &PY_PlaySearchController::reloadTableViewBySearchContent);
    connect(m_search, &EMSearchBar::searchButtonClicked, this, [this] {
        m_search->resignFirstResponder();
        reloadTableViewBySearchContent();
    });
    // Cancel clears the text before refiltering, so the full list comes back.
    connect(m_search, &EMSearchBar::cancelButtonClicked, this, [this] {
        m_search->resignFirstResponder();
        m_search->setText(QString());
        reloadTableViewBySearchContent();
    });
    connect(m_tableView, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { didSelectRow(m_tableView->row(item)); });

    getPlayTypesMethod();
}

void PY_PlaySearchController::getPlayTypesMethod()
{
    // Without an id nothing is asked, and the list stays empty.
    if (m_playTypeId.isEmpty())
        return;
    ServerRequest request;
    request.path = QStringLiteral("shop/playType.html");
    request.parameters = QVariantMap{{QStringLiteral("id"), m_playTypeId}};
    AppServer::send(this, request, [this](const ServerReply &reply) {
        // Only records are plays; anything else in the list is left out.
        m_dataSourceOld.clear();
        for (const QVariant &item : reply.dataList()) {
            if (item.typeId() == QMetaType::QVariantMap)
                m_dataSourceOld.append(item);
        }
        if (!m_dataSourceOld.isEmpty())
            reloadTableViewBySearchContent();
    });
}

void PY_PlaySearchController::reloadTableViewBySearchContent()
{
    m_dataSource.clear();
    const QString text = m_search ? m_search->text() : QString();
    // Matching is a case-sensitive substring test on "name": typing "地主" keeps "斗地主" and drops
    // "麻将". An empty search keeps every record, and that is the only case in which a record
    // without a name is kept.
    for (const QVariant &item : std::as_const(m_dataSourceOld)) {
        const QVariantMap play = item.toMap();
        const QVariant name = play.value(QStringLiteral("name"));
        if (text.isEmpty() || (name.isValid() && name.toString().contains(text, Qt::CaseSensitive)))
            m_dataSource.append(item);
    }
    if (!m_tableView)
        return;
    // Rows are rebuilt in m_dataSource's order, so a row number is also an index into
    // m_dataSource, which didSelectRow relies on.
    m_tableView->clear();
    for (const QVariant &item : std::as_const(m_dataSource)) {
        auto *row = new QListWidgetItem(item.toMap().value(QStringLiteral("name")).toString(), m_tableView);
        row->setSizeHint(QSize(0, kRowHeight));
    }
}

void PY_PlaySearchController::didSelectRow(int row)
{
    if (row < 0 || row >= m_dataSource.size())
        return;
    // The QPointer turns null once the opener is destroyed; then no call is made, but the screen
    // still closes.
    if (m_delegateLifetime && m_delegate)
        m_delegate->callBackPlaySearchController(m_dataSource.at(row).toMap());
    backPage();
}

void PY_PlaySearchController::backPage()
{
    endEditing();
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
