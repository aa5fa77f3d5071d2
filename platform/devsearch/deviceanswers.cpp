/*
 * Turns the text and XML a device sends back into QDeviceInfo fields, stream descriptions and
 * small result structs. The CGI reader first gathers all pairs into a map, judges the answer by
 * its vendor and model, and then copies the values over. The ONVIF readers walk the start tags
 * through SafeXml, recognise an element by its name and its parents' names, and ask bad() before
 * handing anything out. Readers that fill a caller's object work on locals until the answer is
 * accepted, so a rejected answer leaves that object as it was. No state is kept between calls.
 */
#include "deviceanswers.h"

#include "devsearchlog.h"
#include "safexml.h"

#include <QHostAddress>
#include <QUrl>

namespace devsearch {

namespace {

// Accepts "1" and "true" in any letter case; other text, including an empty or missing value,
// counts as false.
bool IsTrue(const QString &v)
{
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Counts may be anything on the wire; read them wide and cut later.
int ReadCount(const QString &v)
{
    // The cut to INT_MAX comes before the narrowing cast, so a count read as 3000000000 becomes
    // 2147483647 and not a negative int.
    return int(qMin<qint64>(ReadNumber(v, Q_INT64_C(999999999999999), 0), INT_MAX));
}

qint32 ReadInt32(const QString &v)
{
    return qint32(ReadNumber(v, INT_MAX, 0));
}

} // namespace

_RT_DEVICEINFO ReadCgiDeviceInfo(const QByteArray &body, quint16 channel, QDeviceInfo *info)
{
    QMap<QString, QString> kv;
    int lines = 0;
    int from = 0;
    while (from < body.size() && lines < kMaxAnswerLines) {
        int eol = body.indexOf('\n', from);
        if (eol < 0)
            eol = body.size();
        // The line is taken without its '\n'. For a last line with no newline, eol is body.size(),
        // so from ends up past the end and the loop stops.
        QByteArray line = body.mid(from, eol - from);
        from = eol + 1;
        ++lines;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const int eq = line.indexOf('=');
        // One non-blank line without '=' or with nothing before it rejects the whole answer, which
        // keeps an HTML page, for example, from passing as device data. The first '=' splits, so
        // "options=a=b" gives the value "a=b".
        if (eq <= 0)
            return RT_DEVICEINFO_FAILED;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        QByteArray raw = line.mid(eq + 1);
        // Cut before decoding, so the limit applies to the percent-encoded bytes.
        if (raw.size() > kMaxValueBytes)
            raw.truncate(kMaxValueBytes);
        const QString value = QUrl::fromPercentEncoding(raw);
        // Once kMaxParams keys are held, new keys are dropped, but a key already present may still
        // be replaced. For a repeated key the last value wins.
        if (kv.size() < QDeviceInfo::kMaxParams || kv.contains(key))
            kv.insert(key, value);
    }
    if (from < body.size())
        qCWarning(lcDevSearch) << "device answer cut after" << kMaxAnswerLines << "lines";
    if (!kv.contains(QStringLiteral("vendor")) || !kv.contains(QStringLiteral("model")))
        return RT_DEVICEINFO_FAILED;
    const qint64 vendor = ReadNumber(kv.value(QStringLiteral("vendor")), 255, -1);
    // The V2 channel takes the SDK vendor class alone; any other channel value takes the PARAM and
    // FAMILY classes.
    const bool served = channel == DEVSEARCH_CHANNEL_IP_V2 ? vendor == DEVICE_VENDOR_SDK
                                                           : (vendor == DEVICE_VENDOR_PARAM || vendor == DEVICE_VENDOR_FAMILY);
    if (!served || kv.value(QStringLiteral("model")).isEmpty())
        return RT_DEVICEINFO_MODEL_UNSUPPORTED;

    // From here on the answer is accepted and info is written. All pairs are stored as parameters,
    // including keys that have no setter below.
    for (auto it = kv.cbegin(); it != kv.cend(); ++it)
        info->setParam(it.key(), it.value());
    auto v = [&](const char *key) { return kv.value(QLatin1String(key)); };
    info->setModelVendor(_DEVICE_VENDOR(vendor));
    info->setModelName(v("model"));
    info->setModelTypeName(v("model_type_name"));
    const qint64 type = ReadNumber(v("type"), 255, -1);
    // A negative result means no usable type and is stored as 255.
    info->setModelType(_DISCOVERY_DEV_TYPE(type < 0 ? 255 : type));
    info->setModelFullName(v("name"));
    info->setMacName(v("mac"));
    // An address that is not IPv4 is skipped, so info keeps the value it had before the call.
    if (IsIpv4(v("ip")))
        info->setIpAddress(v("ip"));
    if (IsIpv4(v("zeroconf")))
        info->setZeroConfAddress(v("zeroconf"));
    info->setSubnetMask(v("mask"));
    info->setGateway(v("gateway"));
    info->setVersion(v("firmware"));
    info->setHttpPort(ReadPort(v("http_port")));
    info->setHttpsPort(ReadPort(v("https_port")));
    info->setRTSPPort(ReadPort(v("rtsp_port")));
    info->setSSL(IsTrue(v("ssl")));
    info->setMaxChannel(ReadCount(v("channels")));
    info->setMaxMonitor(ReadCount(v("monitors")));
    info->setOptions(v("options"));
    info->setSupportPtz(IsTrue(v("ptz")));
    info->setPtzOptions(v("ptz_options"));
    info->setFishEye(IsTrue(v("fisheye")), v("fisheye_lens"), ReadInt32(v("fisheye_lens_code")));
    info->setVA(ReadInt32(v("va")), v("va_options"));
    info->setConfigTxt(v("config"));

    const int streams = ReadCount(v("streams"));
    if (streams > QDeviceInfo::kMaxStreams)
        qCWarning(lcDevSearch) << "stream count" << streams << "cut to" << QDeviceInfo::kMaxStreams;
    // The device's own count is only an upper wish: the loop stops at kMaxStreams. A stream whose
    // keys are absent is still added, with empty texts, so list positions match the device's
    // numbering.
    for (int i = 0; i < qMin(streams, QDeviceInfo::kMaxStreams); ++i) {
        const QString p = QStringLiteral("stream%1_").arg(i);
        auto s = [&](const char *key) { return kv.value(p + QLatin1String(key)); };
        _STREAMINFO st;
        st.url = s("url");
        st.resolution = s("resolution");
        st.codec = s("codec");
        st.width = ReadInt32(s("width"));
        st.height = ReadInt32(s("height"));
        st.fps = ReadInt32(s("fps"));
        st.bitrate = ReadInt32(s("bitrate"));
        st.gop = quint8(ReadNumber(s("gop"), 255, 0));
        st.streamId = quint8(ReadNumber(s("id"), 255, 0));
        st.channel = quint16(ReadNumber(s("channel"), 65535, 0));
        info->addStreamInfo(st);
    }
    return RT_DEVICEINFO_OK;
}

_RT_DEVICEINFO ReadOnvifDeviceInformation(const QByteArray &xml, QDeviceInfo *info)
{
    SafeXml rd(xml);
    bool found = false;
    QString maker, model, firmware, serial, hardware;
    while (rd.nextStart()) {
        // nextStart() reports opening tags only, so found stays set once the response element has
        // been seen; the parent test below then limits the fields to its direct children.
        if (rd.up(0) == QLatin1String("GetDeviceInformationResponse")) {
            found = true;
            continue;
        }
        if (!found || rd.up(1) != QLatin1String("GetDeviceInformationResponse"))
            continue;
        const QString name = rd.up(0);
        QString *target = name == QLatin1String("Manufacturer")      ? &maker
                        : name == QLatin1String("Model")             ? &model
                        : name == QLatin1String("FirmwareVersion")   ? &firmware
                        : name == QLatin1String("SerialNumber")      ? &serial
                        : name == QLatin1String("HardwareId")        ? &hardware
                                                                      : nullptr;
        if (target)
            *target = rd.text().left(kMaxValueBytes);
    }
    if (rd.bad() || !found)
        return RT_DEVICEINFO_FAILED;
    if (model.isEmpty())
        return RT_DEVICEINFO_MODEL_UNSUPPORTED;
    info->setModelVendor(DEVICE_VENDOR_FAMILY);
    info->setModelTypeName(QStringLiteral("ONVIF"));
    info->setModelName(model);
    info->setModelFullName(maker.isEmpty() ? model : maker + QLatin1Char(' ') + model);
    info->setVersion(firmware);
    info->setMaxChannel(1);
    info->setParam(QStringLiteral("manufacturer"), maker);
    info->setParam(QStringLiteral("model"), model);
    info->setParam(QStringLiteral("firmware"), firmware);
    info->setParam(QStringLiteral("serial"), serial);
    info->setParam(QStringLiteral("hardware"), hardware);
    return RT_DEVICEINFO_OK;
}

bool ReadOnvifInterface(const QByteArray &xml, OnvifInterface *out)
{
    SafeXml rd(xml);
    bool inFirst = false, done = false;
    size_t depth = 0;
    OnvifInterface r;
    while (rd.nextStart() && !done) {
        const QString name = rd.up(0);
        // There is no event for a closing tag, so the end of the first interface is seen when an
        // element opens at its depth or above. With the interface at depth 4, its contents are at
        // 5 or more and the next sibling at 4 ends the walk.
        if (inFirst && rd.depth() <= depth) {
            done = true;
            break;
        }
        if (!inFirst && name == QLatin1String("NetworkInterfaces")
            && rd.up(1) == QLatin1String("GetNetworkInterfacesResponse")) {
            inFirst = true;
            depth = rd.depth();
            r.token = rd.xml().attributes().value(QLatin1String("token")).toString().left(256);
            continue;
        }
        if (!inFirst)
            continue;
        // The address and prefix are taken from a "Manual" parent only, and the first usable one
        // of each is kept. An unusable address leaves r.address empty, so a later one can still
        // fill it.
        if (name == QLatin1String("HwAddress"))
            r.mac = NormalizeMacText(rd.text());
        else if (name == QLatin1String("Address") && rd.up(1) == QLatin1String("Manual") && r.address.isEmpty()) {
            const QString a = rd.text();
            if (IsIpv4(a))
                r.address = a;
        } else if (name == QLatin1String("PrefixLength") && rd.up(1) == QLatin1String("Manual") && r.prefixLength < 0)
            r.prefixLength = int(ReadNumber(rd.text(), 32, -1));
    }
    if (rd.bad() || !inFirst)
        return false;
    *out = r;
    return true;
}

bool ReadOnvifMediaAddress(const QByteArray &xml, QString *mediaXAddr, bool *ptz)
{
    SafeXml rd(xml);
    QString media;
    bool hasPtz = false;
    while (rd.nextStart()) {
        // Matches the path Capabilities, service, XAddr; an XAddr nested deeper, such as under an
        // extension element, is passed over.
        if (rd.up(0) != QLatin1String("XAddr") || rd.up(2) != QLatin1String("Capabilities"))
            continue;
        const QString service = rd.up(1);
        const QString text = rd.text().left(2048);
        if (service == QLatin1String("Media"))
            media = text;
        else if (service == QLatin1String("PTZ"))
            hasPtz = !text.isEmpty();
    }
    if (rd.bad() || media.isEmpty())
        return false;
    *mediaXAddr = media;
    *ptz = hasPtz;
    return true;
}

QList<OnvifProfile> ReadOnvifProfiles(const QByteArray &xml)
{
    SafeXml rd(xml);
    QList<OnvifProfile> out;
    OnvifProfile cur;
    bool inProfile = false, hasVideo = false;
    size_t depth = 0;
    // Finishes the current profile: it is kept only if an Encoding was seen under its video
    // encoder configuration. Calling it with no profile open does nothing.
    auto close = [&]() {
        if (inProfile && hasVideo && out.size() < QDeviceInfo::kMaxStreams)
            out.append(cur);
        inProfile = hasVideo = false;
    };
    while (rd.nextStart()) {
        const QString name = rd.up(0);
        if (inProfile && rd.depth() <= depth)
            close();
        if (name == QLatin1String("Profiles") && rd.up(1) == QLatin1String("GetProfilesResponse")) {
            if (out.size() >= QDeviceInfo::kMaxStreams)
                break;
            inProfile = true;
            hasVideo = false;
            depth = rd.depth();
            cur = OnvifProfile();
            cur.token = rd.xml().attributes().value(QLatin1String("token")).toString().left(256);
            // The id is the position the profile will take in the list. A profile without video is
            // not appended, so the next one reuses its number and the ids stay contiguous from 0.
            cur.stream.streamId = quint8(out.size());
            continue;
        }
        if (!inProfile || rd.up(1).isEmpty())
            continue;
        // Encoding sits directly under the encoder configuration, while Width and Height sit one
        // level deeper, hence the test of both parent and grandparent.
        const bool inEncoder = rd.up(1) == QLatin1String("VideoEncoderConfiguration")
                            || rd.up(2) == QLatin1String("VideoEncoderConfiguration");
        if (!inEncoder)
            continue;
        if (name == QLatin1String("Encoding")) {
            hasVideo = true;
            cur.stream.codec = rd.text().left(64);
        } else if (name == QLatin1String("Width")) {
            cur.stream.width = qint32(ReadNumber(rd.text(), 65535, 0));
        } else if (name == QLatin1String("Height")) {
            cur.stream.height = qint32(ReadNumber(rd.text(), 65535, 0));
        } else if (name == QLatin1String("FrameRateLimit")) {
            cur.stream.fps = qint32(ReadNumber(rd.text(), 1000, 0));
        } else if (name == QLatin1String("BitrateLimit")) {
            cur.stream.bitrate = qint32(ReadNumber(rd.text(), INT_MAX, 0));
        } else if (name == QLatin1String("GovLength")) {
            cur.stream.gop = quint8(ReadNumber(rd.text(), 255, 0));
        }
        // Built once both sides are known, whichever came first: 1920 and 1080 give "1920x1080".
        // With either one zero the text stays empty.
        if (cur.stream.width && cur.stream.height)
            cur.stream.resolution = QStringLiteral("%1x%2").arg(cur.stream.width).arg(cur.stream.height);
    }
    // Malformed XML discards even the profiles already completed.
    if (rd.bad())
        return {};
    // The last profile has no following element to end it, so it is closed here.
    close();
    return out;
}

QString ReadOnvifStreamUri(const QByteArray &xml)
{
    SafeXml rd(xml);
    QString uri;
    while (rd.nextStart()) {
        // The first non-empty Uri under MediaUri wins, but reading goes on to the end so that
        // bad() covers the rest of the document too.
        if (rd.up(0) == QLatin1String("Uri") && rd.up(1) == QLatin1String("MediaUri") && uri.isEmpty())
            uri = rd.text().left(2048);
    }
    return rd.bad() ? QString() : uri;
}

QString MaskOfPrefix(int prefixLength)
{
    if (prefixLength < 0 || prefixLength > 32)
        return QString();
    const quint32 mask = prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return QHostAddress(mask).toString();
}

int PrefixOfMask(const QString &mask)
{
    if (!IsIpv4(mask))
        return -1;
    const quint32 m = QHostAddress(mask).toIPv4Address();
    int n = 0;
    // Counts the leading one bits; the n < 32 test comes first so the shift never reaches 32.
    while (n < 32 && (m & (0x80000000u >> n)))
        ++n;
    const quint32 back = n == 0 ? 0 : ~quint32(0) << (32 - n);
    return back == m ? n : -1;
}

} // namespace devsearch
