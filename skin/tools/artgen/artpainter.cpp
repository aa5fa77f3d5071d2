// Draws the skin's pictures from manifest rows: the motif of a row on a
// canvas of the row's size, in the state it names.
#include "artpainter.h"

#include "artcanvas.h"
#include "motifs.h"

#include <QFile>
#include <QRegularExpression>

namespace artgen {

bool Glyphs::load(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Lines like:	"videocam": e04b,
    static const QRegularExpression entry(
        QStringLiteral("^\\s*\"([a-z0-9_]+)\"\\s*:\\s*([0-9a-fA-F]{4,6})\\s*,?\\s*$"));
    while (!file.atEnd()) {
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(file.readLine()));
        if (m.hasMatch())
            m_points.insert(m.captured(1), char32_t(m.captured(2).toUInt(nullptr, 16)));
    }
    if (m_points.isEmpty()) {
        error = QStringLiteral("%1: no glyph names").arg(path);
        return false;
    }
    return true;
}

bool ArtPainter::render(const ArtRow &row, QImage &image, QString &error) const
{
    const MotifKind *kind = findMotif(row.motif.kind);
    if (!kind) {
        error = QStringLiteral("unknown motif \"%1\"").arg(row.motif.kind);
        return false;
    }
    // Drawn straight in the format the PNG writer takes: a conversion of a
    // large picture would run on Qt's thread pool.
    image = QImage(row.size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Canvas canvas{row, m_glyphs, m_fonts, image, p, error};
    // A selected mark sits on a D2 plate, which sets it apart from the
    // pressed one of the same colour.
    if (kind->pictogram && row.state == QLatin1String("sel"))
        fillRounded(p, QRectF(image.rect()), 3, D(2), QColor());
    const bool ok = kind->draw(canvas);
    p.end();
    return ok;
}

QImage ArtPainter::appIcon(int side) const
{
    return appIconPicture(side);
}

} // namespace artgen
