#pragma once

#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "platform/ui/PullRefreshView.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <QVariant>

#include <functional>

class QStandardItemModel;
class ViewController;

// The frame of the group and chatroom lists: a search bar over a plain white list of rows
// (a BaseTableViewCell each, or a grey band for a header), a pull-to-refresh control, and the
// realtime search by subject whose results are drawn like rows and reported when tapped.
class SubjectListFrame : public QObject {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kHeaderHeight = 22;
    enum Role { ValueRole = Qt::UserRole + 1, HeaderRole };

    // One list row: a text and an image name, or a header band when `header` is set.
    struct Row {
        QString text;
        QString image;
        QVariant value;
        bool header = false;
    };
    // How a search result is drawn.
    struct ResultLook {
        QString text;
        QString image;
    };
    using ResultLookOf = std::function<ResultLook(const QVariant &value)>;

    // Builds the frame into `screen`'s view; the table is named `tableName` for tests.
    SubjectListFrame(ViewController *screen, const QString &tableName);

    EMSearchBar *searchBar() const { return m_searchBar; }
    QTableView *tableView() const { return m_tableView; }
    QStandardItemModel *model() const { return m_model; }
    EMSearchDisplayController *searchController() const { return m_searchController; }
    PullRefreshView *slimeView() const { return m_slimeView; }

    // Replaces the rows.
    void setRows(const QList<Row> &rows);
    // Searches `source` by `textOf` as the member types; results show as `lookOf` says.
    void setSearch(std::function<QVariantList()> source, RealtimeSearchUtil::TextOf textOf, ResultLookOf lookOf);
    // Makes `results` the search results and redraws them.
    void showResults(const QVariantList &results);

Q_SIGNALS:
    // A row (not a header) was tapped.
    void rowTapped(int row, const QVariant &value);
    // A search result was tapped; the search bar has given up the keyboard.
    void resultTapped(const QVariant &value);

private:
    QPointer<ViewController> m_screen;
    QPointer<EMSearchBar> m_searchBar;
    QPointer<QTableView> m_tableView;
    QStandardItemModel *m_model;
    QPointer<EMSearchDisplayController> m_searchController;
    QPointer<PullRefreshView> m_slimeView;
    std::function<QVariantList()> m_source;
    RealtimeSearchUtil::TextOf m_textOf;
    ResultLookOf m_lookOf;
};
