#pragma once

#include <QString>

// Accounts the tests sign in as and talk with on the embedded messaging service. Several tests
// of a folder compile as one unit, so a name they share is defined here once and taken with
// `using TestMembers::kAlice;`.
namespace TestMembers {
inline const QString kMember = QStringLiteral("13800000000");
inline const QString kPassword = QStringLiteral("secret");
inline const QString kAlice = QStringLiteral("13800000001");
inline const QString kBob = QStringLiteral("13800000002");
// Alice and Bob in tests that call them the member's friend and another member.
inline const QString &kFriend = kAlice;
inline const QString &kOther = kBob;
} // namespace TestMembers
