// Decoder and encoder objects: thin adapters over DizezarUda's decoder and
// encoder functions, the same in every plug-in.
#pragma once

#include <dizezaruda/decoderinterface.h>
#include "pdiobjects.h"
#include "zelkorcodec.h"

#include <QByteArray>
#include <QMap>
#include <mutex>
#include <QString>
#include <vector>

class CEncoderInterface {
public:
    virtual ~CEncoderInterface() = default;
    virtual bool OpenAudio(int audioType, int sampleRate, int bitRate) = 0;
    virtual int GetAudioType() = 0;
    virtual bool EncodeAudio(const unsigned char *data, int length, unsigned char **out,
                             int *outLength) = 0;
    virtual void CloseAudio() = 0;
    virtual bool IsOpenedAudio() = 0;
    virtual int GetAudioBitRate() = 0;
    virtual int GetAudioSampleRate() = 0;
};

class CPDIDecoderBase : public CPDIObjectBase, public CDecoderInterface {
public:
    CPDIDecoderBase() = default;
    int GetType() override { return PDI_TYPE_DECODER; }
    // Loads DizezarUda and creates its decoder; Uninitialize releases both.
    void Initialize() override;
    void Uninitialize() override;

    virtual void SetCSPType(int type);
    virtual int GetCSPType();
    // Enable sets the type's entry to the option, disable removes it.
    virtual void SetFilter(bool enable, int type, int option);
    virtual bool IsFilterEnabled(int type);
    // The bitwise OR of the enabled filter types.
    virtual int GetFilterFlags();
    // Switches each filter item of a "FilterItems" document on or off;
    // filters the document does not name keep their state.
    void EnableFilter(const QString &xml);
    virtual void SetVideoFilterOption(const QByteArray &option);
    virtual QByteArray GetVideoFilterOption();
    virtual bool Decode(_PDISTREAMDATA *in, _PDIDECODEDATA *out);
    virtual bool Process(_PDISTREAMDATA *in);
    virtual int AddCallbackFunction(unsigned int id, void *callback, void *user);
    virtual int UpdateCallbackFunction(unsigned int id, void *callback, void *user);
    virtual unsigned int RemoveCallbackFunction(unsigned int id, void *surface, unsigned int view,
                                                bool wait);
    virtual int RemoveCallbackFunctionAll(bool wait);
    virtual int SetFisheyeControl(const void *control);
    virtual bool GetPosition(void *a, void *b, void *c, void *d, void *e);
    virtual bool GetFisheyePositionFromPoint(const int *point, void *a, void *b);

    // CDecoderInterface
    int LockPicture() override;
    int UnlockPicture() override;
    bool GetPicture(DZ_PICTURE *picture, int a, int b) override;
    int Width() override;
    int Height() override;
    int EnableHW(int on) override;
    int IsEnabledHW() override;
    int GetImage(uint8_t *buffer, int bufferSize, int c, int d, int e) override;

    // DizezarUda's output code for a colour-space type.
    static int OutputCode(int cspType);
    // DizezarUda's codec and frame code for a video codec and frame kind of
    // the stream record; an unknown codec leaves both 0, an unknown frame
    // kind gives frame code -1.
    static void VideoCodes(int codec, int frameKind, int *codecCode, int *frameCode);

private:
    // Fills DizezarUda's frame description from the host's record; false
    // when the record is unusable.
    bool Describe(const _PDISTREAMDATA *in, DZ_FRAME *frame, _PDIDATAAUDIO *audio);

    int m_cspType = 4;
    CZelkorDecoder m_lib;
    std::mutex m_filterMutex;
    QMap<int, int> m_filters;
    QByteArray m_filterOption;
    std::vector<uint8_t> m_processBuffer;
};

class CPDIDecoder : public CPDIDecoderBase {};

class CPDIEncoderBase : public CPDIObjectBase, public CEncoderInterface {
public:
    int GetType() override { return PDI_TYPE_ENCODER; }
    void Initialize() override;
    void Uninitialize() override;

    bool OpenAudio(int audioType, int sampleRate, int bitRate) override;
    int GetAudioType() override;
    bool EncodeAudio(const unsigned char *data, int length, unsigned char **out,
                     int *outLength) override;
    void CloseAudio() override;
    bool IsOpenedAudio() override;
    int GetAudioBitRate() override;
    int GetAudioSampleRate() override;

private:
    CZelkorEncoder m_lib;
};

class CPDIEncoder : public CPDIEncoderBase {};

// A plug-in's object of a kind 0 to 5: its own live, search, export and
// setup classes, the framework's decoder and encoder; null for any other.
template <class Live, class Search, class Export, class Setup>
CPDIObjectBase *CreatePdiObject(unsigned int kind)
{
    switch (kind) {
    case PDI_TYPE_LIVE: return new Live;
    case PDI_TYPE_SEARCH: return new Search;
    case PDI_TYPE_DECODER: return new CPDIDecoder;
    case PDI_TYPE_EXPORT: return new Export;
    case PDI_TYPE_SETUP: return new Setup;
    case PDI_TYPE_ENCODER: return new CPDIEncoder;
    default: return nullptr;
    }
}
