// The host's handles on a plug-in's decoder (PDICreate type 2) and audio
// encoder (type 5). Neither guards its calls: the plug-in's decoder runs on
// stream worker threads and must not throw.
#pragma once

#include "pdiadapterbase.h"

#include <QList>
#include <QRecursiveMutex>

class CPDIDecoderAdapter : public CPDIAdapterBase
{
public:
    ~CPDIDecoderAdapter() override;
    unsigned int GetType() const override { return PDI_TYPE_DECODER; }

    using CPDIAdapterBase::Load;
    // Loads and creates, then keeps the decoder's rendering interface when
    // the plug-in offers one.
    bool Load(const QString &path) override;
    void Unload() override;
    CDecoderInterface *GetDecoderInterface() const { return GetHandle() ? m_decoderInterface : nullptr; }

    bool Decode(_PDISTREAMDATA *packet, _PDIDECODEDATA *picture);
    bool Process(_PDISTREAMDATA *record);
    bool SetCSPType(int type);
    int GetCSPType();
    void EnableHW(bool on);
    bool IsEnabledHW();
    bool AddCallbackFunction(unsigned int id, void *callback, void *user);
    bool UpdateCallbackFunction(unsigned int id, void *callback, void *user);
    unsigned int RemoveCallbackFunction(unsigned int id, CDizezarUda *surface, unsigned int view, bool flag);
    void RemoveCallbackFunctionAll(bool flag);
    void SetVideoFilterOption(const QByteArray &option);
    void SetFisheyeControl(const void *control);
    bool GetFIsheyePositionFromPoint(const int point[2], void *a, void *b);
    bool GetImage(void *buffer, int bufferSize, int c, int d, int e);

    void EnableDeinterlace(bool on);
    void EnableRotationCW90(bool on);
    void EnableRotationACW90(bool on);
    void EnableQuadCeiling(bool on);
    void EnableQuadWall(bool on);
    void EnablePeriCeiling(bool on);
    void EnablePeriWall(bool on);
    // Toggles one dewarp filter: the mode in force switches dewarping off.
    void SelectFisheyeMode(unsigned int mode);
    unsigned int GetFisheyeMode() const { return m_fisheyeMode; }

    // Display views served by this decoder.
    void AddView(int index);
    void RemoveView(int index);
    bool HasView(int index) const;
    int FirstView() const;
    void ClearViews();

    // The device channel of a playback decoder (-1 for live).
    int GetChannel() const { return m_channel; }
    void SetChannel(int channel) { m_channel = channel; }

    // A byte buffer the owning stream manages; released here with delete[].
    unsigned char *&Buffer() { return m_buffer; }
    int &BufferSize() { return m_bufferSize; }
    int &BufferUsed() { return m_bufferUsed; }

private:
    void EnableFilter(int type, bool on);

    mutable QRecursiveMutex m_viewMutex;
    QList<int> m_views;
    unsigned int m_fisheyeMode = 0;
    CDecoderInterface *m_decoderInterface = nullptr;
    int m_channel = -1;
    unsigned char *m_buffer = nullptr;
    int m_bufferSize = 0;
    int m_bufferUsed = 0;
};

class CPDIEncoderAdapter : public CPDIAdapterBase
{
public:
    unsigned int GetType() const override { return PDI_TYPE_ENCODER; }

    bool OpenAudio(int audioType, int sampleRate, int bitRate);
    int GetAudioType();
    // The encoded block stays the plug-in's.
    bool EncodeAudio(const unsigned char *data, int length, unsigned char **outData, int *outLength);
    void CloseAudio();
    bool IsOpenedAudio();
};
