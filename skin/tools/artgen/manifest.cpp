/*
 * Turns tab-separated text into checked rows, so that drawing can rely on unique names, sizes
 * within range and known states. readManifest walks the file line by line and hands the third cell
 * to parseMotif, which splits it into kind, arguments and suffixes. The first fault ends the
 * reading, and rows accepted before it stay in the caller's vector.
 */
#include "manifest.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace artgen {

namespace {

const QSet<QString> kStates = {"nor", "over", "press", "sel", "dis", "rec",
                               "war", "up", "down", "one"};
const QSet<QString> kBadges = {"rec", "war", "event", "reg"};

// The largest picture the skin holds is far below this.
constexpr int kMaxSide = 4096;

} // namespace

// "glyph:videocam+rec@18=D14" gives the kind "glyph", the argument "videocam", the badge "rec",
// the size 18 and the colour "D14". Suffixes may come in any order; badges add up, while a
// repeated size or colour replaces the earlier one.
bool parseMotif(const QString &text, Motif &motif, QString &error)
{
    static const QRegularExpression token(QStringLiteral("([+@=])([^+@=]+)"));
    motif = Motif();
    const int first = text.indexOf(QRegularExpression(QStringLiteral("[+@=]")));
    const QString head = first < 0 ? text : text.left(first);
    QStringList parts = head.split(QLatin1Char(':'));
    motif.kind = parts.takeFirst();
    motif.args = parts;
    if (motif.kind.isEmpty()) {
        error = QStringLiteral("empty motif");
        return false;
    }
    if (first < 0)
        return true;
    const QString tail = text.mid(first);
    int consumed = 0;
    auto it = token.globalMatch(tail);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Each suffix must start where the last one ended. In "+@18" the first match starts at 1,
        // so consumed stays 0 and the size test below reports the text.
        if (m.capturedStart() != consumed)
            break;
        consumed = m.capturedEnd();
        const QString value = m.captured(2);
        switch (m.captured(1).at(0).toLatin1()) {
        case '+':
            if (!kBadges.contains(value)) {
                error = QStringLiteral("unknown badge \"%1\"").arg(value);
                return false;
            }
            motif.badges << value;
            break;
        case '@': {
            bool ok = false;
            motif.glyphPx = value.toInt(&ok);
            if (!ok || motif.glyphPx < 4 || motif.glyphPx > 512) {
                error = QStringLiteral("bad glyph size \"%1\"").arg(value);
                return false;
            }
            break;
        }
        default:
            // Not checked here: an unknown colour name shows up only when a motif asks for its
            // ink.
            motif.color = value;
        }
    }
    if (consumed != tail.size()) {
        error = QStringLiteral("cannot read \"%1\"").arg(tail.mid(consumed));
        return false;
    }
    return true;
}

bool readManifest(const QString &path, QVector<ArtRow> &rows, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    static const QRegularExpression sizeRe(QStringLiteral("^(\\d+)x(\\d+)$"));
    // Without slashes or further dots, a name cannot point outside the images folder.
    static const QRegularExpression nameRe(QStringLiteral("^[A-Za-z0-9_-]+\\.(png|ico)$"));
    QSet<QString> seen;
    int line = 0;
    while (!file.atEnd()) {
        ++line;
        // Trimming takes trailing tabs too, so a row with an empty last cell comes out one cell
        // short and is refused.
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        auto fail = [&](const QString &why) {
            error = QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(why);
            return false;
        };
        const QStringList cells = text.split(QLatin1Char('\t'));
        if (cells.size() != 4)
            return fail(QStringLiteral("four tab-separated cells expected"));
        ArtRow row;
        row.line = line;
        row.file = cells[0];
        if (!nameRe.match(row.file).hasMatch())
            return fail(QStringLiteral("bad file name \"%1\"").arg(row.file));
        if (seen.contains(row.file))
            return fail(QStringLiteral("\"%1\" is listed twice").arg(row.file));
        seen.insert(row.file);
        const QRegularExpressionMatch size = sizeRe.match(cells[1]);
        if (!size.hasMatch())
            return fail(QStringLiteral("bad size \"%1\"").arg(cells[1]));
        // toInt yields 0 for a number too large for an int, which the lower bound below then
        // catches.
        row.size = QSize(size.captured(1).toInt(), size.captured(2).toInt());
        if (row.size.width() < 1 || row.size.height() < 1 || row.size.width() > kMaxSide
            || row.size.height() > kMaxSide)
            return fail(QStringLiteral("size out of range \"%1\"").arg(cells[1]));
        row.motifText = cells[2];
        QString why;
        if (!parseMotif(cells[2], row.motif, why))
            return fail(why);
        row.state = cells[3];
        if (!kStates.contains(row.state))
            return fail(QStringLiteral("unknown state \"%1\"").arg(row.state));
        rows.append(row);
    }
    if (rows.isEmpty()) {
        error = QStringLiteral("%1: no rows").arg(path);
        return false;
    }
    return true;
}

} // namespace artgen
