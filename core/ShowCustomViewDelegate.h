#pragma once

#include <QString>

// A screen that opens the shared list picker receives the choice through this.
class ShowCustomViewDelegate {
public:
    virtual ~ShowCustomViewDelegate() = default;
    // The chosen row indices in decimal, ascending, joined by ","; "" when none was chosen.
    virtual void callBackShowCustomViewSelectItems(const QString &selectItems) = 0;
};
