// Draws the skin's pictures from manifest rows: Material Icons glyphs and
// QPainter primitives in the define colours, each at its exact size.
#pragma once

#include "manifest.h"

#include <QHash>
#include <QImage>
#include <QString>

namespace artgen {

// Material Icons code points by glyph name, read from the font package's
// name list.
class Glyphs
{
public:
    bool load(const QString &path, QString &error);
    // 0 for a name the font does not have.
    char32_t find(const QString &name) const { return m_points.value(name, 0); }

private:
    QHash<QString, char32_t> m_points;
};

struct ArtFonts {
    QString iconsFile;  // Material Icons, drawn from its outlines
    QString wordmark;  // NanumGothicExtraBold
    QString label;     // NanumGothic, for digits
};

class ArtPainter
{
public:
    ArtPainter(const Glyphs &glyphs, const ArtFonts &fonts) : m_glyphs(glyphs), m_fonts(fonts) {}

    // The picture of a row at the row's size, or false with a message.
    bool render(const ArtRow &row, QImage &image, QString &error) const;
    // The application icon, square, at one of its sizes.
    QImage appIcon(int side) const;

private:
    const Glyphs &m_glyphs;
    const ArtFonts &m_fonts;
};

} // namespace artgen
