#include "core/StringValid.h"

#include <QRegularExpression>

bool StringValid::isChinese(const QString &text)
{
    // Anchored to the whole text: a "$" alone would also match before a final line break.
    static const QRegularExpression chinese(QRegularExpression::anchoredPattern(QStringLiteral("[\\x{4E00}-\\x{9FA5}]+")));
    return chinese.match(text).hasMatch();
}
