#pragma once

class QModelIndex;

// Who handles the two buttons of a request row.
class ApplyFriendCellDelegate {
public:
    virtual ~ApplyFriendCellDelegate() = default;
    virtual void applyCellAddFriendAtIndexPath(const QModelIndex &indexPath) = 0;
    virtual void applyCellRefuseFriendAtIndexPath(const QModelIndex &indexPath) = 0;
};
