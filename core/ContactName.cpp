/*
 * Names an account by asking the robot registry first and the profile cache otherwise, and derives
 * its letter key from the pinyin of that same name.
 */
#include "core/ContactName.h"

#include "core/RobotManager.h"
#include "core/UserProfileManager.h"
#include "platform/text/Pinyin.h"

QString ContactName::of(const QString &username)
{
    RobotManager *robots = RobotManager::sharedInstance();
    if (robots->isRobotWithUsername(username))
        return robots->getRobotNickWithUsername(username);
    return UserProfileManager::sharedInstance()->getNickNameWithUsername(username);
}

QString ContactName::letterKey(const QString &username)
{
    return Pinyin::pinyinFromChineseString(of(username));
}
