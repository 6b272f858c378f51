#pragma once

#include "platform/ui/ButtonOverlay.h"

class QLabel;

// A sheet of choices from the bottom of the window. Index order: the destructive button
// first when there is one, then the others, the cancel button last.
class ActionSheet : public ButtonOverlay {
    Q_OBJECT
public:
    ActionSheet(const QString &title, const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                const QStringList &otherButtonTitles, QWidget *parent = nullptr);

    QString title() const;
    int destructiveButtonIndex() const { return m_destructiveIndex; }
    void showInView(QWidget *view);

protected:
    void arrange() override;

private:
    QWidget *m_panel;
    QLabel *m_title;
    int m_destructiveIndex = -1;
};
