#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

// The common part of alerts and action sheets: an in-window layer that dims the window,
// holds numbered buttons and reports the tapped index once, then closes itself.
class ButtonOverlay : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(int buttonIndex)>;

    // The handler runs while `context` lives.
    void setHandler(QObject *context, Handler handler);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    int cancelButtonIndex() const { return m_cancelIndex; }
    int numberOfButtons() const { return int(m_buttons.size()); }
    QString buttonTitleAtIndex(int index) const;
    QStringList buttonTitles() const;

    // Shows the layer on the key window (or `host`'s window).
    void showOn(QWidget *host = nullptr);
    // As if the button were tapped: reports the index, then closes.
    void dismissWithClickedButtonIndex(int index, bool animated);

Q_SIGNALS:
    void clickedButtonAtIndex(int buttonIndex);

protected:
    explicit ButtonOverlay(QWidget *parent = nullptr);
    int appendButton(const QString &title);
    void setCancelButtonIndex(int index) { m_cancelIndex = index; }
    // Subclasses arrange their panel; called before the layer is shown.
    virtual void arrange() = 0;
    void paintEvent(QPaintEvent *event) override;

    QList<QPushButton *> m_buttons;

private:
    QPointer<QObject> m_context;
    Handler m_handler;
    int m_tag = 0;
    int m_cancelIndex = -1;
    bool m_done = false;
};
