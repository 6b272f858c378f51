#pragma once

#include <QString>

// Who hears the favourite card types the member ticked.
class ToolLikeBrandDelegate {
public:
    virtual ~ToolLikeBrandDelegate() = default;
    // The ticked ids in ticking order, each followed by ","; "" when none is ticked.
    virtual void callBackToolLikeBrandSelectItems(const QString &selectItems) = 0;
};
