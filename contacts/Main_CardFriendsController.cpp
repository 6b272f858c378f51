#include "contacts/Main_CardFriendsController.h"

void Main_CardFriendsController::reloadGroupView()
{
    reloadApplyView();
    ++m_groupViewReloads;
}

void Main_CardFriendsController::viewDidLoad()
{
    setTitle(QStringLiteral("牌友"));
}
