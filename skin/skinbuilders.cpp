// Builders: one record from a base name, state suffixes and a few numbers.
// A picture that the bundle does not hold is an empty pixmap, not a missing
// one: only an empty name gives no picture.
#include "orvalitev2.h"
#include "skinrelease.h"

#include <QDir>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace GUI_SKIN {

namespace {

constexpr quint32 kFolderEn = 1;
constexpr quint32 kFolderKr = 2;

// Frames of a strip: normal, pressed, hover, then fifth and disabled.
constexpr int kStripFrames = 4;
constexpr int kStripFramesWithFifth = 5;

// The bundle's pictures by file, decoded ahead for the load in progress
// (loads run on the GUI thread only). Kept out of the skin object, whose
// layout the program shares.
QHash<QString, QPixmap> g_decodedAhead;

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

// Decoding the pictures is most of a load; they decode side by side here
// and become pixmaps on this thread. A picture used by several states is
// converted once and shared, as the pixmap cache would share it.
void OrvaliteV2::decodeImagesAhead()
{
    QStringList paths;
    for (quint32 folder : {0u, kFolderEn, kFolderKr}) {
        const QString dir = imageFolder(folder);
        for (const QString &name : QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files))
            paths << dir + QLatin1Char('/') + name;
    }
    std::vector<QImage> images(size_t(paths.size()));
    std::atomic<int> next{0};
    auto decode = [&] {
        for (int i = next++; i < paths.size(); i = next++)
            images[size_t(i)] = QImage(paths.at(i));
    };
    const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    std::vector<std::thread> helpers;
    for (int i = 1; i < workers; ++i)
        helpers.emplace_back(decode);
    decode();
    for (std::thread &helper : helpers)
        helper.join();
    for (int i = 0; i < paths.size(); ++i)
        g_decodedAhead.insert(paths.at(i), QPixmap::fromImage(std::move(images[size_t(i)])));
}

void OrvaliteV2::dropImagesDecodedAhead()
{
    g_decodedAhead.clear();
}

QPixmap *OrvaliteV2::getPixmapToRc(const QString &path)
{
    const QString file = path + QStringLiteral(".png");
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
