#pragma once

#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/VisibleRowWidgets.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <QVariant>

#include <functional>

class QStandardItem;
class QStandardItemModel;
class ViewController;

// The frame of the group and chatroom lists: a search bar over a plain white list of rows
// (a BaseTableViewCell each, or a grey band for a header), a pull-to-refresh control, and the
// realtime search by subject whose results are drawn like rows and reported when tapped. Rows
// have their widgets only while in view; a footer, when the list has one, is its last row and
// scrolls with it.
class SubjectListFrame : public QObject {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kHeaderHeight = 22;
    enum Role { ValueRole = Qt::UserRole + 1, HeaderRole, ImageRole, FooterRole };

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

    // Replaces the rows; the footer stays last. Results shown are searched again.
    void setRows(const QList<Row> &rows);
    // Adds rows after the last one (a next page), before the footer; results shown are
    // searched again.
    void appendRows(const QList<Row> &rows);
    // `footer` (the frame's from now on) becomes the list's last row, `height` high.
    void setFooterView(QWidget *footer, int height);
    // Rows other than the footer.
    int rowCount() const;
    VisibleRowWidgets *rowWidgets() const { return m_rows; }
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
    void search(const QString &text);
    void searchAgain();
    QList<QStandardItem *> itemsOf(const QList<Row> &rows) const;
    void insertRows(int at, const QList<Row> &rows);

    QPointer<ViewController> m_screen;
    QPointer<EMSearchBar> m_searchBar;
    QPointer<QTableView> m_tableView;
    QStandardItemModel *m_model;
    QPointer<EMSearchDisplayController> m_searchController;
    QPointer<PullRefreshView> m_slimeView;
    QPointer<VisibleRowWidgets> m_rows;
    QPointer<QWidget> m_footer;
    std::function<QVariantList()> m_source;
    RealtimeSearchUtil::TextOf m_textOf;
    ResultLookOf m_lookOf;
};
