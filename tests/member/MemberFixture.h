#pragma once

#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// What the member-centre tests share: a signed-in member's stored record and the app server's
// answers in its format.
namespace MemberFixture {
const QString kLoginName = QStringLiteral("13800000000");
const QString kMemberId = QStringLiteral("7");
const QString kPassword = QStringLiteral("123456");
const QString kMemberByLoginName = QStringLiteral("shop/member/memberByLoginName.ajax");
const QString kModifyInfo = QStringLiteral("shop/member/modifyInfo.ajax");
const QString kUpload = QStringLiteral("file/uploadImgFile.ajax");

// The record as stored at sign-in (password hashed).
QVariantMap storedRecord();
void signIn(const QVariantMap &record = storedRecord());
// {"code": code, "info": info, "data": JSON text of data}.
QByteArray answer(const QString &code, const QVariantMap &data = {}, const QString &info = QString());
// What the app server answers to an accepted change.
void acceptChanges(FakeAppServer &server);
} // namespace MemberFixture
