#pragma once

#include <QStringList>

class EMChooseViewController;

// Who receives a chooser's choice.
class EMChooseViewDelegate {
public:
    virtual ~EMChooseViewDelegate() = default;
    // The chosen records (user names); false keeps the chooser open with its ticks.
    virtual bool viewControllerDidFinishSelectedSources(EMChooseViewController *controller, const QStringList &sources) = 0;
};
