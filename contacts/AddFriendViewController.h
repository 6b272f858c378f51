#pragma once

#include "platform/ui/ViewController.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <QVariantMap>

class AddFriendCell;
class QStandardItemModel;

// Looks a member up by phone number (the login name, also the messaging user name) and sends
// that member a friend request. Refuses the member's own number and a number that already
// asked the member, before looking up; a buddy and a member already asked, before sending.
class AddFriendViewController : public ViewController {
    Q_OBJECT
public:
    explicit AddFriendViewController(QObject *parent = nullptr);

    // The member records of the last lookup (at most one).
    const QList<QVariantMap> &dataSource() const { return m_dataSource; }
    QLineEdit *textField() const { return m_textField; }
    QTableView *tableView() const { return m_tableView; }
    QStandardItemModel *model() const { return m_model; }
    // The cell of a result row; nullptr when there is none.
    AddFriendCell *cellAtRow(int row) const;

    void searchAction();
    // The add button of a row: the guards, then the message prompt.
    void friendCell(AddFriendCell *cell);
    void backPage();

protected:
    void viewDidLoad() override;

private:
    void showResults();
    void sendFriendApply(const QString &username, const QString &typed);

    QList<QVariantMap> m_dataSource;
    QStandardItemModel *m_model;
    QPointer<QTableView> m_tableView;
    QPointer<QLineEdit> m_textField;
    // Counts lookups: only the answer of the latest one is listed.
    quint64 m_lookup = 0;
};
