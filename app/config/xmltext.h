// Text bound for an XML file we write: characters XML 1.0 cannot carry (most
// control characters, lone surrogates) are left out, so that a value read
// from a hand-edited or damaged file cannot make the whole write fail.
#pragma once

#include <QString>

inline QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        const ushort u = c.unicode();
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0xD800) || (u > 0xDFFF && u < 0xFFFE))
            out += c;
    }
    return out;
}
