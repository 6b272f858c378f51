#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>

class EMSearchBar;
class EMSearchDisplayController;
class PullRefreshView;
class QStandardItemModel;
class QTableView;
class SubjectListFrame;

// A list screen built on a SubjectListFrame (the group, public group and chatroom lists, and the
// member's own chatrooms). The frame is made with the view; until then the screen offers an
// empty model and no widgets.
class SubjectListViewController : public ViewController {
    Q_OBJECT
public:
    QStandardItemModel *model() const;
    QTableView *tableView() const;
    EMSearchBar *searchBar() const;
    EMSearchDisplayController *searchController() const;
    PullRefreshView *slimeView() const;

protected:
    explicit SubjectListViewController(QObject *parent = nullptr);

    // Builds the frame into the view, its table named `tableName`; once, from viewDidLoad.
    SubjectListFrame *makeFrame(const QString &tableName);
    SubjectListFrame *frame() const;

private:
    QStandardItemModel *m_emptyModel;
    QPointer<SubjectListFrame> m_frame;
};
