#include "filename.h"

QString SafeFileName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
        out.append(unsafe ? QLatin1Char('_') : c);
    }
    // ".." could climb out of the folder; one pass leaves no two dots side by side.
    out.replace(QLatin1String(".."), QLatin1String("_"));
    if (out == QLatin1String("."))
        out = QStringLiteral("_");
    return out;
}
