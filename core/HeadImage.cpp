/*
 * Fills an account's avatar and name labels. The avatar URL comes from the profile cache and loads
 * through RemoteImageCache over a placeholder. The name comes from ContactName.
 */
#include "core/HeadImage.h"

#include "core/ContactName.h"
#include "core/UserProfileManager.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/RemoteImageCache.h"

#include <QLabel>
#include <QUrl>

void HeadImage::imageWithUsername(QLabel *view, const QString &username, const QPixmap &placeholder)
{
    const QPixmap shown = placeholder.isNull() ? ImageLibrary::named(QStringLiteral("chatListCellHead")) : placeholder;
    const std::optional<UserProfileEntity> profile = UserProfileManager::sharedInstance()->getUserProfileByUsername(username);
    // An empty URL leaves the placeholder, and forgets what the view asked before.
    RemoteImageCache::shared()->setImageWithURL(view, profile ? QUrl(profile->imageUrl) : QUrl(), shown);
}

void HeadImage::setTextWithUsername(QLabel *label, const QString &text)
{
    label->setText(ContactName::of(text));
}
