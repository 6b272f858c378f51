#include "platform/foundation/Localization.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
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
    // The app speaks Chinese; other locales get the Chinese table until they have one of their own.
    if (translator->load(QLocale(), QStringLiteral("velmora"), QStringLiteral("_"), QStringLiteral(":/i18n"))
        || translator->load(QStringLiteral(":/i18n/velmora_zh_CN.qm")))
        QCoreApplication::installTranslator(translator);
    // Qt's own texts (its dialogs' buttons and captions, the fields' context menus) in the same
    // language, from Qt's installed translations.
    auto *qtTexts = new QTranslator(translator);
    const QString language = translator->language().isEmpty() ? QStringLiteral("zh_CN") : translator->language();
    // Texts Qt takes from the locale (a file's kind in the file dialog, say) follow as well.
    QLocale::setDefault(QLocale(language));
    if (qtTexts->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        qWarning().noquote() << "no Qt translations for" << language << "in" << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}
