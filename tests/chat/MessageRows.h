#pragma once

#include "chat/MessageModel.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/ViewController.h"

#include <QVariant>

class TableView;

// A chat's rows as the chat screen will show them, for the tour and the benchmark: time texts
// (40 high) and message models in one list, message rows reused by identifier.
class MessageRows : public ViewController, public TableViewDataSource {
    Q_OBJECT
public:
    explicit MessageRows(const QVariantList &rows = {}, QObject *parent = nullptr);

    // Each row: a QString (a time row) or a MessageModelPtr.
    void setRows(const QVariantList &rows);
    TableView *tableView();
    // Cells made so far (the rest came from the reuse pool).
    int cellsMade() const { return m_made; }

    int numberOfRowsInTableView(TableView *tableView) override;
    int tableViewHeightForRow(TableView *tableView, int row) override;
    TableViewCell *tableViewCellForRow(TableView *tableView, int row) override;

protected:
    void viewDidLoad() override;

private:
    QVariantList m_rows;
    QList<int> m_heights;
    TableView *m_table = nullptr;
    int m_made = 0;
};
