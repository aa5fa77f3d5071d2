// Any bytes as an event sound file: its header read both ways (Qt's file
// class and the C library's), the fields the sound output asks for, and the
// PCM format made of them. A file of at least one byte gives a header, both
// reads agree, and any field values give a format without a crash.
#include <media/audioformat.h>
#include <media/waveheader.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

// One scratch file a process, on a memory filesystem where there is one.
const QString &scratchFile()
{
    static const QString path = QStringLiteral("%1/fuzz_media_wave_header.%2.wav")
                                    .arg(access("/dev/shm", W_OK) == 0 ? QStringLiteral("/dev/shm")
                                                                        : QStringLiteral("/tmp"))
                                    .arg(getpid());
    static const bool removeAtExit = [] {
        std::atexit([] { QFile::remove(scratchFile()); });
        return true;
    }();
    (void)removeAtExit;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString &path = scratchFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    WAVE_FILE_INFO viaQt;
    WAVE_FILE_INFO viaC;
    const unsigned char *a = ReadWaveHeader(&viaQt, path);
    const unsigned char *b = ReadWaveHeaderFromPath(&viaC, path);
    if ((a != nullptr) != (size > 0) || (b != nullptr) != (size > 0))
        __builtin_trap();
    if (a && std::memcmp(a, b, WAVE_FILE_INFO::kHeaderSize) != 0)
        __builtin_trap();
    // A reread of the stored path refills the same header.
    if (a && ReadWaveHeader(&viaQt, QString()) != a)
        __builtin_trap();
    const QAudioFormat format =
        MakePcmFormat(viaQt.GetSampleRate(), viaQt.GetChannels(), viaQt.GetBitsPerSample());
    (void)format.bytesForDuration(1000000);
    return 0;
}
