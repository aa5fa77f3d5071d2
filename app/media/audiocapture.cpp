/*
 * Cuts the byte stream of a QAudioInput into equal blocks for a receiver. Setup has to come before
 * Start, because Start, Stop and the two setters do nothing without an input. After that readyRead
 * drives slotRecordCaptureData, which passes the device to ReadCaptured, where m_buffer and
 * m_carry do the cutting. Volume and mute are process-wide values behind one mutex; the members of
 * a capture have no lock.
 */
#include "audiocapture.h"

#include "audioformat.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_captureMutex;
int g_captureVolume = 100;
bool g_captureMute = false;

} // namespace

CAudioCapture::CAudioCapture(QObject *parent)
    : QObject(parent), m_inputInfo(QAudioDeviceInfo::defaultInputDevice())
{
}

CAudioCapture::~CAudioCapture()
{
    Stop();
    Release();
}

void CAudioCapture::DeleteInput()
{
    // The device belongs to the input and dies with it, so its signal and pointer go before the
    // input is deleted.
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_device = nullptr;
    delete m_input;
    m_input = nullptr;
}

bool CAudioCapture::Setup(int sampleRate, int sampleSize, int channels, int blockSize,
                          _IAudioCapture *receiver, void *user)
{
    DeleteInput();
    m_format = MakePcmFormat(sampleRate, channels, sampleSize);
    // The slot divides by the block size, and a block must fit the buffer.
    const bool blockOk = blockSize > 0 && blockSize <= kBufferSize;
    if (!blockOk || m_inputInfo.isNull() || !m_inputInfo.isFormatSupported(m_format)) {
        Release();
        return false;
    }
    m_blockSize = blockSize;
    m_input = new QAudioInput(m_inputInfo, m_format, this);
    m_receiver = receiver;
    m_user = user;
    m_setup = 1;
    m_buffer = QByteArray(kBufferSize, '\0');
    m_carry = 0;
    return true;
}

bool CAudioCapture::Start()
{
    if (!m_input)
        return false;
    m_device = m_input->start();
    if (!m_device)
        return false;
    connect(m_device, &QIODevice::readyRead, this, &CAudioCapture::slotRecordCaptureData);
    // The shared volume outlives each input, so a new input has to be given it here.
    std::lock_guard<std::mutex> lock(g_captureMutex);
    m_input->setVolume(g_captureVolume / 100.0);
    return true;
}

void CAudioCapture::Stop()
{
    if (!m_input)
        return;
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_device = nullptr;
    m_input->stop();
}

void CAudioCapture::Release()
{
    DeleteInput();
    m_receiver = nullptr;
    m_user = nullptr;
    m_setup = 0;
}

void CAudioCapture::SetCaptureVolume(int percent)
{
    if (!m_input)
        return;
    std::lock_guard<std::mutex> lock(g_captureMutex);
    g_captureVolume = percent;
    m_input->setVolume(percent / 100.0);
}

void CAudioCapture::SetCaptureMute(bool mute)
{
    if (!m_input)
        return;
    std::lock_guard<std::mutex> lock(g_captureMutex);
    g_captureMute = mute;
    m_input->setVolume(mute ? 0.0 : g_captureVolume / 100.0);
}

int CAudioCapture::GetCaptureVolume()
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    return g_captureVolume;
}

bool CAudioCapture::IsCaptureMuted()
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    return g_captureMute;
}

void CAudioCapture::slotRecordCaptureData()
{
    if (!m_input || !m_device)
        return;
    ReadCaptured(m_device, m_input->bytesReady());
}

void CAudioCapture::ReadCaptured(QIODevice *source, qint64 ready)
{
    if (!m_setup || !source || m_blockSize <= 0)
        return;
    // With blocks of 1000, 96 bytes carried and 5000 ready, 4000 bytes are read to fill the 4096;
    // four blocks go out and 96 bytes are carried again. The carry stays below one block, so there
    // is room for at least one byte.
    const qint64 room = std::min<qint64>(ready, m_buffer.size() - m_carry);
    qint64 read = room > 0 ? source->read(m_buffer.data() + m_carry, room) : 0;
    if (read < 0)
        read = 0;
    const int total = m_carry + int(read);
    if (total == 0)
        return;
    // Muted sound is still read, which drains the device, but m_carry keeps its old value, so the
    // next read overwrites it.
    if (IsCaptureMuted())
        return;
    const int blocks = total / m_blockSize;
    for (int i = 0; i < blocks && m_receiver; ++i)
        m_receiver->OnAudioCaptured(reinterpret_cast<const unsigned char *>(m_buffer.constData()) + i * m_blockSize,
                                    m_blockSize, m_user);
    const int rest = total - blocks * m_blockSize;
    // The two ranges may overlap, hence memmove. Without a whole block the rest already lies at
    // the front.
    if (rest > 0 && blocks > 0)
        std::memmove(m_buffer.data(), m_buffer.constData() + blocks * m_blockSize, size_t(rest));
    m_carry = rest;
}
