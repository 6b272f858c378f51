/*
 * Finds the friends controller's table row for a username, scrolls it into view and returns the
 * cell widget placed on that row.
 */
#include "tests/app/ContactRows.h"

#include "contacts/Main_CardFriendsController.h"
#include "core/BaseTableViewCell.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTableView>

BaseTableViewCell *ContactRows::drawn(Main_CardFriendsController *friends, const QString &username)
{
    const QModelIndex row = friends->model()->index(friends->rowOfUsername(username), 0);
    friends->tableView()->scrollTo(row);
    // Posted events are delivered first, so the table has placed the row's cell widget before it
    // is read.
    QCoreApplication::sendPostedEvents();
    return qobject_cast<BaseTableViewCell *>(friends->tableView()->indexWidget(row));
}
