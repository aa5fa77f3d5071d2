// Shared by the recording-file tests: the fixture generator as a child
// process, big-endian reads of file bytes, and a writer fed from a script.
#pragma once

#include "testsupport.h"

#include <rec/dmd6.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

namespace rectest {

// The library's internals, which these helpers drive.
using namespace qelint;

inline QString generator()
{
    return orvtest::sourceDir() + QStringLiteral("/tests/fixtures/dvrdb/dvrdb_gen.py");
}

// Runs the generator; its standard output, or fails the test.
inline QByteArray gen(const QStringList &args)
{
    const auto r = orvtest::runProcess(QStringLiteral("/usr/bin/python3"), QStringList{generator()} + args);
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    return r.out;
}

// One line of ffprobe's compact output ("key=value|key=value") as a map.
inline QMap<QString, QString> compactFields(const QByteArray &line)
{
    QMap<QString, QString> m;
    for (const QByteArray &kv : line.split('|')) {
        const int eq = kv.indexOf('=');
        if (eq > 0)
            m[QString::fromUtf8(kv.left(eq))] = QString::fromUtf8(kv.mid(eq + 1));
    }
    return m;
}

inline uint32_t be32(const QByteArray &b, qsizetype o)
{
    auto u = [&](qsizetype i) { return uint32_t(uint8_t(b.at(o + i))); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

inline uint64_t be64(const QByteArray &b, qsizetype o)
{
    return uint64_t(be32(b, o)) << 32 | be32(b, o + 4);
}

inline QByteArray sha(const QString &path)
{
    return QCryptographicHash::hash(orvtest::readFile(path), QCryptographicHash::Sha256);
}

// Hashes of every file below a folder, by relative path.
inline QMap<QString, QByteArray> folderHashes(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDir dir(root);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const auto &e : entries) {
        if (e.isDir()) {
            const auto sub = folderHashes(e.filePath());
            for (auto it = sub.begin(); it != sub.end(); ++it)
                out.insert(e.fileName() + "/" + it.key(), it.value());
        } else {
            out.insert(e.fileName(), sha(e.filePath()));
        }
    }
    return out;
}

inline QJsonObject loadScript(const QString &path)
{
    return QJsonDocument::fromJson(orvtest::readFile(path)).object();
}

// A descriptor of one scripted frame whose bytes are kept in store.
inline dmd6_frame_desc scriptFrame(const QJsonObject &f, const QByteArray &h264, QByteArray *store)
{
    const auto src = f.value("src").toArray();
    *store = h264.mid(src.at(0).toInt(), src.at(1).toInt());
    dmd6_frame_desc d{};
    d.camera = int8_t(f.value("camera").toInt());
    d.slot = int8_t(f.value("slot").toInt());
    d.stream = uint8_t(f.value("stream").toInt());
    d.key = uint8_t(f.value("key").toInt());
    d.width = uint16_t(f.value("width").toInt());
    d.height = uint16_t(f.value("height").toInt());
    d.rate = uint8_t(f.value("rate").toInt());
    d.kind = uint8_t(f.value("kind").toInt());
    d.time = f.value("time").toInt();
    d.data = reinterpret_cast<const uint8_t *>(store->constData());
    d.length = int32_t(store->size());
    return d;
}

inline dmd6_event scriptEvent(const QJsonObject &e)
{
    const int t = e.value("time").toInt();
    dmd6_event ev{};
    ev.kind = uint8_t(e.value("kind").toInt());
    ev.hour = uint8_t(t / 3600);
    ev.minute = uint8_t(t / 60 % 60);
    ev.sec2 = uint8_t(t % 60 * 2);
    ev.duration = uint32_t(e.value("duration").toInt());
    return ev;
}

// The bytes of the AVI files in a folder, and their number.
inline qint64 aviFolderBytes(const QString &dir, int *files)
{
    qint64 total = 0;
    const QFileInfoList list = QDir(dir).entryInfoList({QStringLiteral("*.avi")}, QDir::Files);
    for (const QFileInfo &f : list)
        total += f.size();
    *files = int(list.size());
    return total;
}

} // namespace rectest
