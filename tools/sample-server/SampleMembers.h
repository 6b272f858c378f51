#pragma once

#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// Who may sign in to the sample server: the sample members of
// shop/member/memberByLoginName.ajax.json with the sample password, and the numbers registered
// during the run. Registration asks for an SMS code, which is printed on the server's console
// (there is no SMS to send) and checked with the number it was sent to. A password changed
// through "modifyInfo.ajax" is the one that signs in from then on, for the messaging server too.
class SampleMembers {
public:
    // The sample members' password, as the app's sample messaging data has it.
    static QString samplePassword() { return QStringLiteral("123456"); }

    SampleMembers(const QDir &root, QTextStream &console);

    // The answer for "shop/member/login.html", "sendRegisterMessage.ajax", "register.html", for
    // "memberByLoginName.ajax" of a registered number, for "memberByLoginNames.ajax" of known
    // members and for "getFriend.ajax" (the friends of shop/member/getFriend.ajax.json, each by
    // the record its lookup answers); nothing for other paths.
    std::optional<QJsonObject> answer(const QString &relative, const QJsonObject &v);
    // The member with the record id `memberId` (none: nothing happens) signs in with `password`.
    void changePassword(const QString &memberId, const QString &password);

private:
    struct Pending {
        QString code;
        int misses = 0;
    };
    struct Registered {
        QString password;
        QJsonObject record;
    };

    QJsonObject login(const QJsonObject &v) const;
    QJsonObject sendCode(const QJsonObject &v);
    QJsonObject registerMember(const QJsonObject &v);
    bool isKnown(const QString &loginName) const;
    std::optional<QJsonObject> records(const QStringList &loginNames) const;

    QTextStream &m_console;
    QHash<QString, QJsonObject> m_samples; // login name -> record
    QStringList m_friends; // login names the friend list holds
    QHash<QString, QString> m_samplePasswords; // login name -> password, once changed
    QHash<QString, Registered> m_registered;
    QHash<QString, Pending> m_codes; // number -> the last code sent to it
    int m_nextId = 1001;
};
