#pragma once

#include "platform/ui/AlertView.h"

#include <functional>

// An alert whose button presses go to a completion block carried by the alert itself
// (released with it) instead of a delegate. Indexes as AlertView: with a cancel title the
// cancel button is 0 and the other titles follow from 1; without one they start at 0.
class EMAlertView : public AlertView {
    Q_OBJECT
public:
    using Completion = std::function<void(int buttonIndex, EMAlertView *alertView)>;

    EMAlertView(const QString &title, const QString &message, Completion completion,
                const QString &cancelButtonTitle, const QStringList &otherButtonTitles, QWidget *parent = nullptr);

    // Makes and shows the alert on the key window; nothing (and nullptr) when there is neither
    // a cancel title nor another title.
    static EMAlertView *showAlertWithTitle(const QString &title, const QString &message, Completion completion,
                                           const QString &cancelButtonTitle, const QStringList &otherButtonTitles);

private:
    Completion m_completion;
};
