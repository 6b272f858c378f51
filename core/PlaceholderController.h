#pragma once

#include "platform/ui/ViewController.h"

#include <QString>
#include <QVariantMap>

// Stands in for a screen that another part of the app builds: it carries that screen's class
// name and what its opener handed over, and shows a title and a short note. Replaced by the
// real screen when it exists.
class PlaceholderController : public ViewController {
    Q_OBJECT
public:
    PlaceholderController(const QString &screen, const QString &title, const QVariantMap &handedOver = {},
                          QObject *parent = nullptr);

    QString screen() const { return m_screen; }
    QVariantMap handedOver() const { return m_handedOver; }

protected:
    void viewDidLoad() override;

private:
    QString m_screen;
    QString m_title;
    QVariantMap m_handedOver;
};
