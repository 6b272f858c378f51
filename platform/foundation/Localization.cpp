#include "platform/foundation/Localization.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

QString Localization::text(const char *key)
{
    return qtTrId(key);
}

QString Localization::text(const QString &key)
{
    const QByteArray id = key.toUtf8();
    return qtTrId(id.constData());
}

void Localization::install()
{
    static QPointer<QTranslator> translator;
    if (translator || !QCoreApplication::instance())
        return;
    translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("velmora"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(translator);
}
