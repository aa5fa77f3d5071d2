// artgen: draws the skin's pictures, its icon file and its alert sound from
// the artwork manifest, and writes the resource collection that lists them.
//
//   artgen --manifest manifest.tsv --out DIR --codepoints FILE
//          --icons-font TTF --wordmark-font TTF --label-font TTF
//
// DIR receives images/ (every manifest row), wav/orvalite_sound_1.wav and
// artwork.qrc, which is written last: a run that fails leaves none.
#include "artpainter.h"
#include "chime.h"
#include "icofile.h"
#include "manifest.h"
#include "pngform.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSet>

#include <cstdio>

namespace {

// No side may exceed 256, the limit at which icoFile gives up and returns nothing.
const int kIconSides[] = {256, 128, 64, 48, 32, 16};
const QString kSoundFile = QStringLiteral("wav/orvalite_sound_1.wav");
const QString kPrefix = QStringLiteral("/OrvaliteV2");

// Returns the exit code, so main can report a failure and leave in one statement.
int fail(const QString &why)
{
    std::fprintf(stderr, "artgen: %s\n", qPrintable(why));
    return 1;
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves an
// earlier file at this path as it was.
bool saveFile(const QString &path, const QByteArray &bytes, QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Returns the first family name of the font. The error is set on failure but not cleared on
// success, so the caller has to pass in an empty one for its isEmpty test to mean anything.
QString addFont(const QString &path, QString &error)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        error = QStringLiteral("%1: not a font file").arg(path);
        return {};
    }
    return families.first();
}

QString xmlEscaped(const QString &s) { return s.toHtmlEscaped(); }

// Qt's own notes (a missing runtime folder and the like) would print on
// every build; only failures are worth a line.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "artgen: %s\n", qPrintable(text));
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object is made, since loading the platform plugin may
    // already log.
    qInstallMessageHandler(quietMessages);
    QGuiApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();

    QCommandLineParser args;
    const QCommandLineOption manifestOpt("manifest", "The artwork manifest.", "file");
    const QCommandLineOption outOpt("out", "Folder for the artwork.", "dir");
    const QCommandLineOption pointsOpt("codepoints", "Material Icons glyph names.", "file");
    const QCommandLineOption iconsOpt("icons-font", "Material Icons font.", "ttf");
    const QCommandLineOption wordmarkOpt("wordmark-font", "Wordmark font.", "ttf");
    const QCommandLineOption labelOpt("label-font", "Label font.", "ttf");
    args.addOptions({manifestOpt, outOpt, pointsOpt, iconsOpt, wordmarkOpt, labelOpt});
    args.process(app);
    // An option given with an empty value is refused just like one left out.
    for (const QCommandLineOption &o : {manifestOpt, outOpt, pointsOpt, iconsOpt, wordmarkOpt, labelOpt})
        if (args.value(o).isEmpty())
            return fail(QStringLiteral("--%1 is required").arg(o.names().first()));

    QString error;
    QVector<artgen::ArtRow> rows;
    if (!artgen::readManifest(args.value(manifestOpt), rows, error))
        return fail(error);
    artgen::Glyphs glyphs;
    if (!glyphs.load(args.value(pointsOpt), error))
        return fail(error);
    artgen::ArtFonts fonts;
    fonts.iconsFile = args.value(iconsOpt);
    // The family name is dropped because the icon font is used by its path; the call stays as the
    // test that the file loads as a font.
    addFont(fonts.iconsFile, error);
    if (!error.isEmpty())
        return fail(error);
    fonts.wordmark = addFont(args.value(wordmarkOpt), error);
    if (!error.isEmpty())
        return fail(error);
    fonts.label = addFont(args.value(labelOpt), error);
    if (!error.isEmpty())
        return fail(error);

    const QDir out(args.value(outOpt));
    if (!out.mkpath(QStringLiteral("images")) || !out.mkpath(QStringLiteral("wav")))
        return fail(QStringLiteral("%1: cannot make the artwork folders").arg(out.path()));
    QDir images(out.filePath(QStringLiteral("images")));

    const artgen::ArtPainter painter(glyphs, fonts);
    QSet<QString> names;
    int pictures = 0, icons = 0;
    for (const artgen::ArtRow &row : rows) {
        const QString path = images.filePath(row.file);
        // Chaining arg is sound here only because readManifest admits no percent sign in a file
        // name; one followed by a digit would be taken for a place marker.
        const QString where = QStringLiteral("%1 (line %2)").arg(row.file).arg(row.line);
        // Recorded before the branch on the file type, so that the sweep after the loop spares
        // icon files as well as pictures.
        names.insert(row.file);
        // An icon row uses only its name and motif kind: the sides come from kIconSides and not
        // from the row's size.
        if (row.file.endsWith(QLatin1String(".ico"))) {
            if (row.motif.kind != QLatin1String("appicon"))
                return fail(QStringLiteral("%1: an icon file takes the appicon motif").arg(where));
            QVector<QImage> sides;
            for (int side : kIconSides)
                sides << painter.appIcon(side);
            const QByteArray ico = artgen::icoFile(sides);
            if (ico.isEmpty())
                return fail(QStringLiteral("%1: cannot encode the icon").arg(where));
            if (!saveFile(path, ico, error))
                return fail(error);
            ++icons;
            continue;
        }
        QImage image;
        // A png row naming the appicon motif fails here, as findMotif has no such kind; that motif
        // is handled in the branch above alone.
        if (!painter.render(row, image, error))
            return fail(QStringLiteral("%1: %2").arg(where, error));
        // An empty result is the sign of failure, with the reason in error.
        const QByteArray png = artgen::pngFile(artgen::compactForm(image), error);
        if (png.isEmpty())
            return fail(QStringLiteral("%1: %2").arg(where, error));
        if (!saveFile(path, png, error))
            return fail(error);
        ++pictures;
    }
    // Pictures that left the manifest leave the folder too.
    for (const QString &file : images.entryList(QDir::Files))
        if (!names.contains(file))
            images.remove(file);

    if (!saveFile(out.filePath(kSoundFile), artgen::chimeWav(), error))
        return fail(error);

    QString qrc = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"%1\">\n")
                      .arg(kPrefix);
    // Paths in a resource collection are relative to its own folder, which is why the file is
    // saved beside images and wav. The order is that of the manifest.
    for (const artgen::ArtRow &row : rows)
        qrc += QStringLiteral("    <file>images/%1</file>\n").arg(xmlEscaped(row.file));
    qrc += QStringLiteral("    <file>%1</file>\n  </qresource>\n</RCC>\n").arg(kSoundFile);
    if (!saveFile(out.filePath(QStringLiteral("artwork.qrc")), qrc.toUtf8(), error))
        return fail(error);

    std::printf("artgen: %d pictures, %d icon file and the sound in %.2f s\n", pictures, icons,
                timer.elapsed() / 1000.0);
    return 0;
}
