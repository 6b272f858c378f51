#pragma once

#include "core/EMChooseViewController.h"
#include "home/CardFriendsCustomControllerDelegate.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <concepts>

// "选择联系人": the member's card friends (buddies not blocked) under the pinyin letter of their
// display names; the ticked ones go back to the invitation form on "保存". Every opening starts
// with nothing ticked.
class CardFriendsCustomController : public EMChooseViewController {
    Q_OBJECT
public:
    // A buddy as the sectioning sees it: a copy taken on the UI thread.
    struct CardFriend {
        QString username;
        QString nickname;
    };
    static constexpr int kTickTag = 100;

    explicit CardFriendsCustomController(QObject *parent = nullptr);

    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, CardFriendsCustomControllerDelegate>
    void setCardFriendsDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    // One group of user names per letter title, each filed and ordered by the first letter of
    // the nickname's pinyin; empty groups included. Safe on any thread.
    static QList<QStringList> sortDataArray(const QList<CardFriend> &friends);

    // The buddies listed, in the service's order.
    const QStringList &contactsSource() const { return m_contactsSource; }
    bool isTicked(const QString &username) const { return m_ticked.contains(username); }
    // Whether the row of `username` shows its tick.
    bool showsTick(const QString &username) const;

    void submitMethod();
    void backPage();

protected:
    void viewDidLoad() override;
    QWidget *makeRow(const QString &record) override;
    void rowTapped(const QString &record) override;

private:
    void reloadTableView();

    QPointer<QObject> m_delegateLifetime;
    CardFriendsCustomControllerDelegate *m_delegate = nullptr;
    QStringList m_contactsSource;
    // The chooser's own marks: the buddies' records belong to the messaging service.
    QSet<QString> m_ticked;
};
