/*
 * Answers the sample server's member requests from two sample files and from state built up during
 * the run. The constructor loads the friend list and the lookup records. answer() dispatches by
 * path and returns nothing where the path's file answer should stand. Registration needs a code
 * from sendCode() first: the code waits in m_codes until it is used or missed too often, and a
 * successful registration puts the number in m_registered, which sign-in and lookups check before
 * the sample records.
 */
#include "tools/sample-server/SampleMembers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>

namespace {
// Wrong codes a number may try before its code is dropped and a new one must be asked for.
constexpr int kMaxMisses = 5;

// "code" travels as text, and "data" holds JSON text rather than a nested value.
QJsonObject success(const QString &info, const QString &data = QString())
{
    return {{QStringLiteral("code"), QStringLiteral("200")}, {QStringLiteral("info"), info}, {QStringLiteral("data"), data}};
}

QJsonObject refusal(const QString &info)
{
    // Code "300" is the refusal; "info" carries the message and "data" stays empty.
    return {{QStringLiteral("code"), QStringLiteral("300")}, {QStringLiteral("info"), info}, {QStringLiteral("data"), QString()}};
}

QJsonObject withRecord(const QJsonObject &record)
{
    // The record goes into "data" as compact JSON text, the same shape a lookup's answer file has.
    return success(QString(), QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

bool isMobileNumber(const QString &text)
{
    // Exactly 11 ASCII digits: a ten-digit number, or one with a space or a plus sign, is refused.
    return text.size() == 11 && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

SampleMembers::SampleMembers(const QDir &root, QTextStream &console)
    : m_console(console)
{
    // The friend list is read even when the lookup file below is missing; its "data" is JSON text
    // of an array, and each entry contributes only its loginName.
    QFile friends(root.filePath(QStringLiteral("shop/member/getFriend.ajax.json")));
    if (friends.open(QIODevice::ReadOnly)) {
        const QJsonObject answer = QJsonDocument::fromJson(friends.readAll()).object();
        for (const QJsonValue &record : QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8()).array())
            m_friends.append(record.toObject().value(QStringLiteral("loginName")).toString());
    }
    QFile file(root.filePath(QStringLiteral("shop/member/memberByLoginName.ajax.json")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Lookup answers sit under "answers", keyed by login name; only those with code "200" and a
    // non-empty record become sample members, so a refusal in the file leaves that name unknown.
    const QJsonObject answers = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("answers")).toObject();
    for (auto it = answers.constBegin(); it != answers.constEnd(); ++it) {
        const QJsonObject answer = it.value().toObject();
        const QJsonObject record =
            QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8()).object();
        if (answer.value(QStringLiteral("code")).toString() == QLatin1String("200") && !record.isEmpty())
            m_samples.insert(it.key(), record);
    }
}

std::optional<QJsonObject> SampleMembers::answer(const QString &relative, const QJsonObject &v)
{
    if (relative == QLatin1String("shop/member/login.html"))
        return login(v);
    if (relative == QLatin1String("shop/member/sendRegisterMessage.ajax"))
        return sendCode(v);
    if (relative == QLatin1String("shop/member/register.html"))
        return registerMember(v);
    if (relative == QLatin1String("shop/member/memberByLoginName.ajax")) {
        // Only a number registered during the run is answered here; a sample name falls through to
        // nullopt, so the selecting file answers it.
        const auto registered = m_registered.constFind(v.value(QStringLiteral("loginName")).toString());
        if (registered != m_registered.constEnd())
            return withRecord(registered->record);
    }
    if (relative == QLatin1String("shop/member/memberByLoginNames.ajax"))
        return records(v.value(QStringLiteral("loginNames")).toString().split(u','));
    if (relative == QLatin1String("shop/member/getFriend.ajax")) {
        // A member is no friend of his own.
        QStringList friends = m_friends;
        // With no known friend left, records() gives nothing and getFriend.ajax.json answers
        // instead.
        friends.removeAll(v.value(QStringLiteral("username")).toString());
        return records(friends);
    }
    return std::nullopt;
}

// The records of the members named (a number registered during the run, too); nothing when
// none of them is known, which leaves the sample file's answer.
std::optional<QJsonObject> SampleMembers::records(const QStringList &loginNames) const
{
    QJsonArray found;
    for (const QString &name : loginNames) {
        // A registered entry wins over a sample of the same name; names known to neither are
        // skipped, so "a,,b" yields at most two records.
        if (const auto registered = m_registered.constFind(name); registered != m_registered.constEnd())
            found.append(registered->record);
        else if (const auto sample = m_samples.constFind(name); sample != m_samples.constEnd())
            found.append(*sample);
    }
    if (found.isEmpty())
        return std::nullopt;
    return success(QString(), QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact)));
}

bool SampleMembers::isKnown(const QString &loginName) const
{
    return m_samples.contains(loginName) || m_registered.contains(loginName);
}

QJsonObject SampleMembers::login(const QJsonObject &v) const
{
    const QString name = v.value(QStringLiteral("loginName")).toString();
    const QString password = v.value(QStringLiteral("passWord")).toString();
    QJsonObject record;
    // A registered number must match the password it registered or changed to. Any other name is
    // checked against its changed password, if any, else samplePassword(). An unknown name that
    // matches that default still finds an empty record and is refused.
    if (const auto registered = m_registered.constFind(name); registered != m_registered.constEnd()) {
        if (registered->password == password)
            record = registered->record;
    } else if (password == m_samplePasswords.value(name, samplePassword())) {
        record = m_samples.value(name);
    }
    if (record.isEmpty())
        return refusal(QStringLiteral("用户名或密码错误"));
    // The app keeps the password of its member record (as a hash).
    record.insert(QStringLiteral("passWord"), password);
    return withRecord(record);
}

void SampleMembers::changePassword(const QString &memberId, const QString &password)
{
    if (memberId.isEmpty() || password.isEmpty())
        return;
    // Ids are compared as text and the first match wins; a sample member's new password goes into
    // m_samplePasswords, which login() consults.
    for (auto it = m_registered.begin(); it != m_registered.end(); ++it) {
        if (it->record.value(QStringLiteral("id")).toString() == memberId) {
            it->password = password;
            return;
        }
    }
    for (auto it = m_samples.cbegin(); it != m_samples.cend(); ++it) {
        if (it->value(QStringLiteral("id")).toString() == memberId) {
            m_samplePasswords.insert(it.key(), password);
            return;
        }
    }
}

QJsonObject SampleMembers::sendCode(const QJsonObject &v)
{
    const QString number = v.value(QStringLiteral("mobile")).toString();
    if (!isMobileNumber(number))
        return refusal(QStringLiteral("请输入正确的手机号"));
    if (isKnown(number))
        return refusal(QStringLiteral("该手机号已注册"));
    // Zero-padded to six digits, so a draw of 4217 becomes "004217". The insert replaces any
    // earlier code for the number and resets its misses to 0.
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
    m_codes.insert(number, Pending{code, 0});
    // No SMS leaves a sample server: the person trying the app reads the code here.
    m_console << "SMS code for " << number << ": " << code << Qt::endl;
    return success(QStringLiteral("验证码已发送"));
}

QJsonObject SampleMembers::registerMember(const QJsonObject &v)
{
    const QString number = v.value(QStringLiteral("loginName")).toString();
    const QString password = v.value(QStringLiteral("passWord")).toString();
    const QString code = v.value(QStringLiteral("code")).toString();
    const auto pending = m_codes.find(number);
    // A missing entry, an empty code or a mismatch each refuses. Only a mismatch against a pending
    // entry counts as a miss, and the fifth miss drops the entry, so a new code must be sent.
    if (pending == m_codes.end() || code.isEmpty() || pending->code != code) {
        if (pending != m_codes.end() && ++pending->misses >= kMaxMisses)
            m_codes.erase(pending);
        return refusal(QStringLiteral("验证码错误"));
    }
    if (isKnown(number))
        return refusal(QStringLiteral("该手机号已注册"));
    // A refusal here leaves the code pending, so the same code can be tried again with a password
    // of valid length.
    if (password.size() < 6 || password.size() > 18)
        return refusal(QStringLiteral("请输入6-18位密码"));
    m_codes.erase(pending);
    // Ids count up from 1001 and are stored as text, the form changePassword() compares them in;
    // the profile fields start empty.
    const QJsonObject record{{QStringLiteral("id"), QString::number(m_nextId++)},
                             {QStringLiteral("loginName"), number},
                             {QStringLiteral("memberName"), QString()},
                             {QStringLiteral("head"), QString()},
                             {QStringLiteral("gender"), QString()},
                             {QStringLiteral("birthday"), QString()},
                             {QStringLiteral("areCityName"), QString()},
                             {QStringLiteral("playIds"), QString()},
                             {QStringLiteral("signed"), QString()}};
    m_registered.insert(number, Registered{password, record});
    return success(QStringLiteral("注册成功"));
}
