#pragma once

#include "core/ServerPageController.h"
#include "home/PYSearchControllerDelegate.h"

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>


// "约牌友": the app server's invitation list under three card-game tabs, its filter, the
// member's own three views (sign-ups, publications, invitations addressed to the member) and
// the publish form; an invitation on the page opens its detail.
class Home_PYListController : public ServerPageController, public PYSearchControllerDelegate {
    Q_OBJECT
public:
    // The card-game categories of the tabs, in tab order.
    static const QStringList &playIds();

    explicit Home_PYListController(QObject *parent = nullptr);

    QString playId() const { return m_playId; }
    int currentPageItem() const { return m_currentPageItem; }
    // The filter's choices: one object shared with the filter screen, made when it first opens.
    std::shared_ptr<QVariantMap> selectParam() const { return m_selectParam; }

    QPushButton *joinButton() const { return m_join; }
    QPushButton *publishedButton() const { return m_published; }
    QPushButton *invitedButton() const { return m_invited; }
    QPushButton *publishButton() const { return m_publish; }

    void reloadDataByItem(int index) override;
    void handleBridgeMessage(const QString &url) override;
    void callBackPYSearchDict(const QVariantMap &dictionary) override;

    void searchBarClick();
    void reservationInviteJoinMethod();
    void reservationInvitePublishMethod();
    void reservationInviteMyMethod();
    void reservationInviteMethod();

protected:
    void viewDidLoad() override;

private:
    void loadCategory(bool waiting);
    void loadPersonal(const QString &flagKey);
    QPushButton *makeViewButton(const QString &image, const QString &title);

    QString m_playId;
    int m_currentPageItem = 0;
    std::shared_ptr<QVariantMap> m_selectParam;
    QPointer<QPushButton> m_join;
    QPointer<QPushButton> m_published;
    QPointer<QPushButton> m_invited;
    QPointer<QPushButton> m_publish;
};
