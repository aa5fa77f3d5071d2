// The artwork manifest: one row per picture file of the skin's image
// folder (name, size, motif, state), read as tab-separated text.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

namespace artgen {

// What a motif cell says: the kind of drawing and its arguments, the badges
// ("+rec"), a glyph size ("@18") and a fixed colour ("=D14").
struct Motif {
    QString kind;
    QStringList args;
    QStringList badges;
    int glyphPx = 0;  // 0: the size class decides
    QString color;    // empty: the state decides

    QString arg(int i) const { return i < args.size() ? args.at(i) : QString(); }
};

struct ArtRow {
    QString file;   // "btn_top_exit_nor.png"
    QSize size;
    Motif motif;
    QString motifText;
    QString state;  // nor over press sel dis rec war up down one
    int line = 0;
};

// False with a message naming the line when a row is malformed, a name
// repeats or a state is unknown.
bool readManifest(const QString &path, QVector<ArtRow> &rows, QString &error);
bool parseMotif(const QString &text, Motif &motif, QString &error);

} // namespace artgen
