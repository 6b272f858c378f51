#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// One button of a navigation bar: a title, an image or a view of the screen's own.
class BarButtonItem : public QObject {
    Q_OBJECT
public:
    explicit BarButtonItem(const QString &title, QObject *parent = nullptr);
    explicit BarButtonItem(const QIcon &image, QObject *parent = nullptr);
    // initWithCustomView: the bar shows `view` as it is; the item owns it.
    explicit BarButtonItem(QWidget *customView, QObject *parent = nullptr);
    ~BarButtonItem() override;

    QString title() const { return m_title; }
    QIcon image() const { return m_image; }
    QWidget *customView() const { return m_customView; }

    // The action runs while `context` lives.
    void setAction(QObject *context, std::function<void()> action);
    void trigger();

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    QIcon m_image;
    QPointer<QWidget> m_customView;
    QPointer<QObject> m_context;
    std::function<void()> m_action;
    bool m_enabled = true;
};
