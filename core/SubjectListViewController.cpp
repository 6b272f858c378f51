/*
 * Passes a list screen's model and widgets through from its SubjectListFrame once makeFrame has
 * built it. Before that, model() returns a model the screen owns and every widget accessor returns
 * null, so callers can ask early without checking.
 */
#include "core/SubjectListViewController.h"

#include "core/SubjectListFrame.h"

#include <QStandardItemModel>

SubjectListViewController::SubjectListViewController(QObject *parent)
    : ViewController(parent)
    , m_emptyModel(new QStandardItemModel(0, 1, this))
{
}

SubjectListFrame *SubjectListViewController::makeFrame(const QString &tableName)
{
    // A screen builds its frame once; debug builds stop on a second call.
    Q_ASSERT(!m_frame);
    m_frame = new SubjectListFrame(this, tableName);
    return m_frame;
}

QStandardItemModel *SubjectListViewController::model() const
{
    return m_frame ? m_frame->model() : m_emptyModel;
}

QTableView *SubjectListViewController::tableView() const
{
    return m_frame ? m_frame->tableView() : nullptr;
}

EMSearchBar *SubjectListViewController::searchBar() const
{
    return m_frame ? m_frame->searchBar() : nullptr;
}

EMSearchDisplayController *SubjectListViewController::searchController() const
{
    return m_frame ? m_frame->searchController() : nullptr;
}

PullRefreshView *SubjectListViewController::slimeView() const
{
    return m_frame ? m_frame->slimeView() : nullptr;
}

SubjectListFrame *SubjectListViewController::frame() const
{
    return m_frame;
}
