// Builders: one record from a base name, state suffixes and a few numbers.
// A picture that the bundle does not hold is an empty pixmap, not a missing
// one: only an empty name gives no picture.
#include "orvalitev2.h"
#include "skinrelease.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QResource>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace GUI_SKIN {

namespace {

constexpr quint32 kFolderEn = 1;
constexpr quint32 kFolderKr = 2;

// Under the address checker every thread's allocations map and unmap
// pages of one process: side by side, the decoders spend more processor
// time in the kernel than they save, so one decodes all.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kDecodeSideBySide = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kDecodeSideBySide = false;
#else
constexpr bool kDecodeSideBySide = true;
#endif
#else
constexpr bool kDecodeSideBySide = true;
#endif

// Frames of a strip: normal, pressed, hover, then fifth and disabled.
constexpr int kStripFrames = 4;
constexpr int kStripFramesWithFifth = 5;

// The bundle's pictures by file, decoded ahead for the load in progress
// (loads run on the GUI thread only). Kept out of the skin object, whose
// layout the program shares.
QHash<QString, QPixmap> g_decodedAhead;
// While the tables' dry run lists the files they ask for.
bool g_listing = false;
QStringList g_listed;

} // namespace

QString OrvaliteV2::imageFolder(quint32 folder) const
{
    const QString images = m_resourcePrefix + QStringLiteral("/images");
    if (folder == kFolderEn)
        return images + QStringLiteral("/en");
    if (folder == kFolderKr)
        return images + QStringLiteral("/kr");
    return images;
}

// Decoding the pictures is most of a load; the files the picture tables
// ask for (found by a dry run of their builders over empty pictures) decode
// side by side here, straight from the bundle's bytes, and are turned into
// the form a pixmap keeps them in, so that only the wrapping is left to
// this thread. A file whose bytes another file repeats is decoded once and
// shared, as is a picture used by several states, as the pixmap cache would
// share it.
void OrvaliteV2::decodeImagesAhead()
{
    g_listing = true;
    dryRunPictureTables();
    g_listing = false;
    QStringList paths;
    paths.swap(g_listed);
    paths.removeDuplicates();

    struct Picture {
        QString path;
        QByteArray bytes;  // over the bundle's own bytes
        int first;         // the picture of the first file with these bytes
    };
    std::vector<Picture> pictures;
    QHash<QByteArray, int> byBytes;
    for (const QString &path : paths) {
        const QResource resource(path);
        if (!resource.isValid())
            continue;  // not in the bundle: an empty picture, as without this pass
        QByteArray bytes;
        if (resource.compressionAlgorithm() == QResource::NoCompression)
            bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                            int(resource.size()));
        int first = int(pictures.size());
        if (!bytes.isEmpty()) {
            const auto seen = byBytes.constFind(bytes);
            if (seen != byBytes.constEnd())
                first = *seen;
            else
                byBytes.insert(bytes, first);
        }
        pictures.push_back({path, bytes, first});
    }
    // A pixmap of a screen of 24 or 32 bits keeps RGB32 or premultiplied
    // ARGB32; of another depth it converts itself.
    const bool convert = QPixmap::defaultDepth() >= 24;
    std::vector<QImage> images(pictures.size());
    std::atomic<size_t> next{0};
    auto decode = [&] {
        for (size_t i = next++; i < pictures.size(); i = next++) {
            const Picture &picture = pictures[i];
            if (picture.first != int(i))
                continue;
            QImage image;
            if (picture.bytes.isEmpty()) {
                image = QImage(picture.path);
            } else {
                // The bundle holds PNG files only: no image plug-in is
                // loaded to sniff them.
                QBuffer buffer;
                buffer.setData(picture.bytes);
                QImageReader reader(&buffer, "png");
                reader.setAutoDetectImageFormat(false);
                image = reader.read();
            }
            if (convert && !image.isNull())
                image = std::move(image).convertToFormat(image.hasAlphaChannel()
                                                             ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
            images[i] = std::move(image);
        }
    };
    const int workers =
        kDecodeSideBySide ? std::clamp(int(std::thread::hardware_concurrency()), 1, 4) : 1;
    std::vector<std::thread> helpers;
    for (int i = 1; i < workers; ++i)
        helpers.emplace_back(decode);
    decode();
    for (std::thread &helper : helpers)
        helper.join();
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture &picture = pictures[i];
        if (picture.first == int(i))
            g_decodedAhead.insert(picture.path, QPixmap::fromImage(std::move(images[i])));
        else
            g_decodedAhead.insert(picture.path,
                                  g_decodedAhead.value(pictures[size_t(picture.first)].path));
    }
}

void OrvaliteV2::dropImagesDecodedAhead()
{
    g_decodedAhead.clear();
}

QPixmap *OrvaliteV2::getPixmapToRc(const QString &path)
{
    const QString file = path + QStringLiteral(".png");
    if (g_listing) {
        g_listed << file;
        return new QPixmap;
    }
    const auto ahead = g_decodedAhead.constFind(file);
    if (ahead != g_decodedAhead.constEnd())
        return new QPixmap(*ahead);
    return new QPixmap(file);
}

QPixmap *OrvaliteV2::getPixmap(const QString &name, quint32 folder)
{
    if (name.isEmpty())
        return nullptr;
    return getPixmapToRc(imageFolder(folder) + QLatin1Char('/') + name);
}

BUTTONIMG *OrvaliteV2::getButtonImages(QString name, QString description, QString group,
                                       quint32 colorSet, quint32 flags, quint32 folder,
                                       QString fifthSuffix, QString disabledSuffix,
                                       QString hoverSuffix, QString pressedSuffix,
                                       QString normalSuffix)
{
    auto *r = new BUTTONIMG;
    r->normal = getPixmap(name + normalSuffix, folder);
    r->pressed = getPixmap(name + pressedSuffix, folder);
    r->hover = getPixmap(name + hoverSuffix, folder);
    r->disabled = getPixmap(name + disabledSuffix, folder);
    if (flags & SKIN_FLAG_FIFTH_IMAGE)
        r->fifth = getPixmap(name + fifthSuffix, folder);
    if (flags & SKIN_FLAG_COLOR_SET)
        r->colors = getButtonColors(colorSet);
    r->group = new QString(group);
    r->description = new QString(description);
    r->flags = flags;

    // A colour button may have no pictures at all; any other needs its
    // first three states.
    const bool complete = (flags & SKIN_FLAG_COLOR_SET) ? r->colors != nullptr
                                                         : r->normal && r->pressed && r->hover;
    if (!complete) {
        release(r);
        return nullptr;
    }
    return r;
}

BUTTONIMG *OrvaliteV2::getButtonImages(QString name, QString description, QString group,
                                       quint32 colorSet, quint32 flags, quint32 folder)
{
    QPixmap *strip = getPixmap(name, folder);
    if (!strip)
        return nullptr;
    auto *r = new BUTTONIMG;
    const bool withFifth = flags & SKIN_FLAG_FIFTH_IMAGE;
    const int w = strip->width() / (withFifth ? kStripFramesWithFifth : kStripFrames);
    const int h = strip->height();
    auto frame = [&](int index) { return new QPixmap(strip->copy(index * w, 0, w, h)); };
    r->normal = frame(0);
    r->pressed = frame(1);
    r->hover = frame(2);
    if (withFifth) {
        r->fifth = frame(3);
        r->disabled = frame(4);
    } else {
        r->disabled = frame(3);
    }
    delete strip;
    if (flags & SKIN_FLAG_COLOR_SET)
        r->colors = getButtonColors(colorSet);
    r->group = new QString(group);
    r->description = new QString(description);
    r->flags = flags;
    return r;
}

ICONIMG *OrvaliteV2::getIconImages(QString name, QString description, QString group,
                                   quint32 number, QString selectedSuffix,
                                   QString disabledSuffix, QString activeSuffix,
                                   QString normalSuffix)
{
    auto *r = new ICONIMG;
    r->icon = new QIcon;
    const struct {
        const QString &suffix;
        QIcon::Mode mode;
    } modes[] = {
        {normalSuffix, QIcon::Normal},
        {selectedSuffix, QIcon::Selected},
        {activeSuffix, QIcon::Active},
        {disabledSuffix, QIcon::Disabled},
    };
    for (const auto &m : modes) {
        QPixmap *picture = getPixmap(name + m.suffix, 0);
        if (!picture)
            continue;
        if (m.mode == QIcon::Normal) {
            r->width = picture->width();
            r->height = picture->height();
        }
        r->icon->addPixmap(*picture, m.mode, QIcon::Off);
        delete picture;
    }
    r->group = new QString(group);
    r->description = new QString(description);
    r->number = number;
    return r;
}

PIXIMG *OrvaliteV2::getPixmapImages(QString name, QString description, QString group,
                                    quint32 number, quint32 folder)
{
    QPixmap *picture = getPixmap(name, folder);
    if (!picture)
        return nullptr;
    auto *r = new PIXIMG;
    r->pixmap = picture;
    r->group = new QString(group);
    r->description = new QString(description);
    r->number = number;
    return r;
}

_STATICIMG *OrvaliteV2::getStaticImages(QString firstName, QString thirdName,
                                        QString secondName, QString secondText,
                                        QString firstText, quint32 number, quint32 folder)
{
    auto *r = new _STATICIMG;
    r->first = getPixmap(firstName, folder);
    r->third = getPixmap(thirdName, folder);
    r->second = getPixmap(secondName, folder);
    r->firstText = new QString(firstText);
    r->secondText = new QString(secondText);
    r->number = number;
    if (!r->first || !r->second || !r->third) {
        release(r);
        return nullptr;
    }
    return r;
}

IMAGEINFO *OrvaliteV2::getImageInfos(QString first, QString second, QString third,
                                     QString fourth, QString fifth, quint32 folder)
{
    auto *r = new IMAGEINFO;
    const QString *names[5] = {&first, &second, &third, &fourth, &fifth};
    for (int i = 0; i < 5; ++i) {
        r->images[i] = getPixmap(*names[i], folder);
        if (!r->images[i]) {
            release(r);
            return nullptr;
        }
    }
    return r;
}

} // namespace GUI_SKIN
