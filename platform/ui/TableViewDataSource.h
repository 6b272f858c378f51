#pragma once

class TableView;
class TableViewCell;

// Who fills a TableView: the number of rows, each row's height (asked of every row, without
// a cell) and the cell of a row about to be shown.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRowsInTableView(TableView *tableView) = 0;
    virtual int tableViewHeightForRow(TableView *tableView, int row) = 0;
    // A cell from dequeueReusableCellWithIdentifier or a new one; the table takes it.
    virtual TableViewCell *tableViewCellForRow(TableView *tableView, int row) = 0;
};
