// What the end-to-end live picture tests share: GStreamer's RTSP server as a
// child process, a tap on the packets the plug-in hands the session, and
// FFmpeg's decode of the same packets to compare a view's picture with.
#pragma once

#include <pdi/pdirecords.h>
#include <testsupport.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>

#include <cmath>
#include <mutex>

namespace livepicture {

class RtspPeer
{
public:
    bool start(const QStringList &extra)
    {
        m_port = orvtest::freeTcpPort();
        const QStringList args{orvtest::sourceDir() + "/tests/sim/rtsp/rtsp_peer.py", "--port",
                               QString::number(m_port)};
        return m_proc.start("/usr/bin/python3", args + extra) && m_proc.waitForOutput("READY", 30000);
    }
    quint16 port() const { return m_port; }
    // How often line stands in what the peer printed so far.
    int count(const QByteArray &line)
    {
        m_proc.waitForOutput("\x01", 0);  // takes in what arrived
        return int(m_proc.output().count(line));
    }

private:
    orvtest::BackgroundProcess m_proc;
    quint16 m_port = 0;
};

// The video packets the plug-in hands the session, as one H.264 stream of
// the same pictures.
class PacketTap
{
public:
    static void Handler(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *tap = static_cast<PacketTap *>(user);
        if (data->mediaType != 1 || !data->data || data->dataLength <= 0)
            return;
        const auto *video = static_cast<const _PDIDATAVIDEO *>(data->mediaHeader);
        const QByteArray frame(reinterpret_cast<const char *>(data->data), data->dataLength);
        std::lock_guard<std::mutex> lock(tap->m_mutex);
        tap->m_bytes.append(video && video->codec == 3 ? oneAccessUnit(frame) : frame);
        ++tap->m_packets;
    }
    // The peer's payloader repeats the parameter sets before every slice of
    // a key frame. In a byte stream a parameter set after a slice starts a
    // new access unit, so FFmpeg would make a picture of each slice and fill
    // in the rest by concealment, which differs from run to run; the session
    // decodes the frame whole. The repeats after the first slice are left out.
    static QByteArray oneAccessUnit(const QByteArray &frame)
    {
        QByteArray out;
        bool slice = false;
        int at = frame.indexOf(QByteArray("\0\0\1", 3));
        while (at >= 0 && at + 3 < frame.size()) {
            const int next = frame.indexOf(QByteArray("\0\0\1", 3), at + 3);
            int end = next < 0 ? frame.size() : next;
            if (next >= 0 && frame[next - 1] == '\0')
                --end;  // the leading zero of a four-byte start code
            const int type = frame[at + 3] & 0x1f;
            if (!(slice && (type == 7 || type == 8)))
                out += frame.mid(at, end - at);
            slice = slice || (type >= 1 && type <= 5);
            at = next;
        }
        return out.isEmpty() ? frame : out;
    }
    // Video packets seen so far.
    int packets()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_packets;
    }
    QByteArray bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return QByteArray(m_bytes.constData(), m_bytes.size());  // not shared with the plug-in's thread
    }

private:
    std::mutex m_mutex;
    QByteArray m_bytes;
    int m_packets = 0;
};

// Peak signal-to-noise ratio of the luma of two pictures of one size.
inline double lumaPsnr(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    auto luma = [](QRgb p) { return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p); };
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const double d = luma(a.pixel(x, y)) - luma(b.pixel(x, y));
            sum += d * d;
        }
    }
    const double mse = sum / (double(a.width()) * a.height());
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Every picture FFmpeg decodes from an H.264 file, scaled to size. The
// rendering library's decoder converts with the BT.601 matrix whatever the
// stream says, so FFmpeg is told the same.
inline QList<QImage> ffmpegPictures(const QString &file, const QSize &size)
{
    const orvtest::ProcessResult r = orvtest::runProcess(
        "/usr/bin/ffmpeg",
        {"-hide_banner", "-loglevel", "error", "-f", "h264", "-i", file, "-vf",
         QStringLiteral("scale=%1:%2:in_color_matrix=bt601,format=bgra").arg(size.width()).arg(size.height()),
         "-f", "rawvideo", "-"},
        {}, 120000);
    QList<QImage> pictures;
    const int frameBytes = size.width() * size.height() * 4;
    for (int at = 0; r.finished && at + frameBytes <= r.out.size(); at += frameBytes) {
        pictures << QImage(reinterpret_cast<const uchar *>(r.out.constData() + at), size.width(), size.height(),
                           size.width() * 4, QImage::Format_RGB32)
                        .copy();
    }
    return pictures;
}

} // namespace livepicture
