#pragma once

#include <QModelIndex>

// Told of a long press on a contact cell, with the row the cell stands for.
class BaseTableCellDelegate {
public:
    virtual ~BaseTableCellDelegate() = default;
    virtual void cellImageViewLongPressAtIndexPath(const QModelIndex &indexPath) = 0;
};
