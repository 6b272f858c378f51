#include "platform/foundation/AppEnvironment.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace {
struct MemberValue {
    QByteArray name;
    std::optional<QByteArray> value; // none: the member had no such variable
};

QList<MemberValue> &memberValues()
{
    static QList<MemberValue> values;
    return values;
}
} // namespace

void AppEnvironment::setForApp(const char *name, const QByteArray &value)
{
    QList<MemberValue> &values = memberValues();
    // Set again, it already holds the app's value: the member's is the one kept the first time.
    const bool known = std::any_of(values.cbegin(), values.cend(),
                                   [name](const MemberValue &member) { return member.name == name; });
    if (!known)
        values.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    qputenv(name, value);
}

QProcessEnvironment AppEnvironment::forChildren()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const MemberValue &member : std::as_const(memberValues())) {
        const QString name = QString::fromLocal8Bit(member.name);
        if (member.value)
            environment.insert(name, QString::fromLocal8Bit(*member.value));
        else
            environment.remove(name);
    }
    return environment;
}
