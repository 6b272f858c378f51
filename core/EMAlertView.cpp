/*
 * Wraps AlertView so that each clicked button index goes, with the alert itself, to the completion
 * stored in the alert.
 */
#include "core/EMAlertView.h"

EMAlertView::EMAlertView(const QString &title, const QString &message, Completion completion,
                         const QString &cancelButtonTitle, const QStringList &otherButtonTitles, QWidget *parent)
    : AlertView(title, message, cancelButtonTitle, otherButtonTitles, parent)
    , m_completion(std::move(completion))
{
    connect(this, &ButtonOverlay::clickedButtonAtIndex, this, [this](int index) {
        if (m_completion)
            m_completion(index, this);
    });
}

EMAlertView *EMAlertView::showAlertWithTitle(const QString &title, const QString &message, Completion completion,
                                             const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
{
    // An alert with no usable button is refused. An empty cancel title with others {""} returns
    // nullptr, while an empty cancel title with {"OK"} is shown with OK at index 0.
    if (cancelButtonTitle.isEmpty() && (otherButtonTitles.isEmpty() || otherButtonTitles.first().isEmpty()))
        return nullptr;
    auto *alert = new EMAlertView(title, message, std::move(completion), cancelButtonTitle, otherButtonTitles);
    alert->show();
    return alert;
}
