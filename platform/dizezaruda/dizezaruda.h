// The display surface: one grid of up to 64 views that a display panel
// embeds (GetSurface: a raster QWindow drawn with QPainter; panels wrap it
// with QWidget::createWindowContainer) and that the streams feed with
// decoded pictures and sound.
//
// Views are indexes 0 to 63, pages count from 1, layout codes are those of
// CCustomLayout (10000 to 10016 built in, 1 to 9999 stored, -1 a
// favourite's own layout).
//
// Threads. Calls marked "any thread" may come from stream workers and
// notification threads; they run in constant time under short locks and
// never wait for the GUI thread. MediaRender converts and scales on the
// calling thread into the view's latest-frame slot; the GUI thread only
// draws. Every other call belongs to the GUI thread.
//
// Before a successful Create, after a failed one and after Destroy every
// call does nothing and answers false, 0, -1 or an empty value.
#pragma once

#include <dizezaruda/dizezaruda_codec.h>

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QOpenGLContext;
class QWidget;
class CCustomLayout;
class CLayoutItem;
class CDecoderInterface;
class QDizezarUdaWindow;

namespace dizezaruda {
class CDzSurface;
}

// One decoded picture or sound block for MediaRender. The stream fills it
// after a decode; the surface reads it during the call only.
struct _MEDIA_INFO_T
{
    std::int32_t size = sizeof(_MEDIA_INFO_T);
    std::int32_t view = -1;        // view index on this surface
    std::int32_t format = 0;       // the codec code (DZ_CODEC_*): 0 to 3 video, 4 to 8 audio
    std::int32_t mediaType = 0;    // 1 video, 2 audio; 0: told by format
    // The decode result as the decoder wrote it (bytes 8 to 39 of
    // _PDIDECODEDATA): the picture planes, packed without row padding, or
    // for sound signed 16-bit interleaved PCM (width channels, height rate).
    DZ_PICTURE_DESC picture = {};
    std::int32_t width = 0;        // the video header's size; shape of the picture
    std::int32_t height = 0;
    std::int32_t audioChannels = 0; // the audio header's values, used when the
    std::int32_t audioRate = 0;     // decode result does not carry them
    std::int32_t audioBits = 16;
    // 0 none, 1 panomorph ceiling, 2 panomorph wall, 3 quad ceiling, 4 quad wall.
    std::int32_t fisheyeMode = 0;
    const void *frame = nullptr;   // the decoder's buffer description (_PDIDECODEDATA offset 40)
    std::int64_t timeSeconds = 0;  // capture time (wall clock counted as UTC)
    std::int32_t timeMs = 0;
    std::int32_t reserved = 0;
    const void *vaState = nullptr; // the session's video-analytics state for this frame
};

static_assert(sizeof(DZ_PICTURE_DESC) == 32, "the decode result's 32 bytes travel as they are");

// Overlay button kinds of a view.
enum DisplayButtonType {
    DBT_STATUS_RECORD = 1,
    DBT_STATUS_ALARM = 2,
    DBT_STATUS_MOTION = 3,
    DBT_STATUS_ERECORD = 4,
    DBT_EXIT = 5,
    DBT_ARROW_LEFT = 6,
    DBT_MIC = 7,
    DBT_AUDIO = 8,
    DBT_SNAPSHOT = 9,
    DBT_INSTANT_PLAYBACK = 10,
    DBT_PTZ = 11,
    DBT_ROTATION = 12,
    DBT_SEQUENCE = 13,
    DBT_DIGITAL_ZOOM = 14,
    DBT_EMERGENCY_RECORD = 15,
    DBT_ARROW_RIGHT = 16,
    DBT_PTZ_ZOOM_IN = 17,
    DBT_PTZ_ZOOM_OUT = 18,
    DBT_PTZ_IRIS_CLOSE = 19,
    DBT_PTZ_IRIS_OPEN = 20,
    DBT_PTZ_FOCUS_NEAR = 21,
    DBT_PTZ_FOCUS_FAR = 22,
    DBT_PTZ_SMART_FOCUS = 23,
    DBT_PTZ_AUTO_FOCUS = 24,
    DBT_PTZ_MANAGE = 25,
    DBT_PAD_IRIS_CLOSE = 26,
    DBT_PAD_IRIS_OPEN = 27,
    DBT_PAD_FOCUS_NEAR = 28,
    DBT_PAD_FOCUS_FAR = 29,
    DBT_PAD_ZOOM_IN = 30,
    DBT_PAD_ZOOM_OUT = 31,
    DBT_PAD_CENTER = 32,
    DBT_ROTATION_HANDLE = 33,
    DBT_ROTATION_BACK = 34,
    DBT_IP_FAST_BACKWARD = 35,
    DBT_IP_STEP_BACKWARD = 36,
    DBT_IP_PLAY_PAUSE = 37,
    DBT_IP_STEP_FORWARD = 38,
    DBT_IP_FAST_FORWARD = 39,
    DBT_IP_MOVE_TIME = 40,
    DBT_IP_SNAPSHOT = 41,
    DBT_IP_EXPORT = 42,
    DBT_PLAY_HANDLE = 43,
    DBT_PLAY_HANDLE_HOVER = 44,
    DBT_PLAY_HANDLE_DRAG = 45,
    DBT_LAST = 45
};

// States of an overlay button picture; the "on" states are the second face
// of a two-faced button (microphone on, sound on, recording, pause ...).
enum DizezarUdaBtnState {
    DZ_BTN_NORMAL = 0x1,
    DZ_BTN_PRESSED = 0x10,
    DZ_BTN_DISABLED = 0x100,
    DZ_BTN_HOVER = 0x1000,
    DZ_BTN_ON_NORMAL = 0x10000,
    DZ_BTN_ON_PRESSED = 0x100000,
    DZ_BTN_ON_HOVER = 0x10000000
};

// What the recording mode kept: every public call as text and each view's
// latest pictures. Safe from any thread.
class DZ_API CDizezarUdaRecorder
{
public:
    CDizezarUdaRecorder();
    ~CDizezarUdaRecorder();
    CDizezarUdaRecorder(const CDizezarUdaRecorder &) = delete;
    CDizezarUdaRecorder &operator=(const CDizezarUdaRecorder &) = delete;

    // Calls in order, each "Name(arg, arg)" (MediaRender as
    // "MediaRender(view)").
    QStringList Calls() const;
    // The recorded calls of that name, in order.
    QStringList Calls(const QString &name) const;
    int Count(const QString &name) const;
    // Pictures handed to the view, as it was to show them (newest last; the
    // oldest are let go beyond kKeptFrames).
    QList<QImage> Frames(int view) const;
    int FrameCount(int view) const; // every picture, kept or let go
    void Clear();

    static constexpr int kKeptFrames = 8;

    // Used by the surface.
    void Record(const QString &call);
    void KeepFrame(int view, const QImage &picture);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

class DZ_API CDizezarUda
{
public:
    static constexpr int kMaxViews = 64;
    // Layout codes.
    static constexpr int kLayout1x1 = 10000;
    static constexpr int kLayout4x4 = 10003;
    static constexpr int kLayout8x8 = 10007;
    static constexpr int kFavoriteLayout = -1;

    // Frame and paint counters of one surface.
    struct FrameStats {
        quint64 rendered = 0; // pictures converted into a view's slot
        quint64 dropped = 0;  // pictures overwritten before paint, or refused for want of a buffer
        quint64 painted = 0;  // view pictures drawn by the GUI thread
        quint64 paints = 0;   // paint passes (one per coalesced update or expose)
        quint64 shown = 0;    // pictures that reached a paint pass, each counted once
    };

    static CDizezarUda *CreateDizezarUda();
    static void DestroyDizezarUda(CDizezarUda *surface);

    // Surfaces created while recording is on keep every call and picture
    // (GetRecorder); without a GUI application they also run without a
    // window. For tests that only need to see the calls.
    static void SetRecording(bool on);
    CDizezarUdaRecorder *GetRecorder() const;

    ~CDizezarUda();
    CDizezarUda(const CDizezarUda &) = delete;
    CDizezarUda &operator=(const CDizezarUda &) = delete;

    // ---- Life -------------------------------------------------------------
    // viewCount 1 to 64, rect the first geometry (its size matters), live
    // true for surfaces that show live video (microphone, instant playback,
    // PTZ and emergency-record buttons exist only there), parent the widget
    // the panel embeds the window in.
    bool Create(int viewCount, const QRect &rect, bool live, QWidget *parent);
    bool IsCreated() const;
    // The window to embed; it sends the surface's signals.
    QDizezarUdaWindow *GetSurface() const;
    // The surface draws with the raster engine: there is no GL context.
    QOpenGLContext *GetContext() const;
    // 1 before Create, so that callers may divide by it.
    qreal GetDevicePixelRatio() const;
    // Waits for renders in progress, then closes the window and the sound.
    void Destroy();

    // ---- Layouts and pages ------------------------------------------------
    // Calls report nothing back; signalUpdatePage tells the surface's own
    // changes. A new layout shows the page that holds the selected view.
    bool SetViewLayout(int code);
    int GetViewLayout() const;
    // Views per page of a code: 0 for an unknown code.
    int GetViewCount(int code) const;
    int GetViewCount() const { return GetViewCount(GetViewLayout()); }
    bool GetLayout(int code, CLayoutItem &item) const;
    // Stores a layout under a code that is not built in (-1 included); the
    // grid follows at once when it is the current code.
    bool UpdateLayout(int code, const CLayoutItem &item);
    // Replaces the stored layouts by those of the set that are not built in.
    void SetCustomLayout(const CCustomLayout &layouts);
    // Fills the set (CCustomLayout::Assign) with the built-in and stored layouts.
    void GetCustomLayout(CCustomLayout &layouts) const;
    bool GetLayoutXml(int code, QString &xml) const;
    CLayoutItem GetCurrentLayoutItem() const;
    // Custom-layout editing: on, the grid shows the cells of the 8 x 8 grid
    // (code 10007, reported through signalUpdatePage); SetViewLayout of a
    // stored layout then edits that one. Cells are chosen with the mouse.
    void SetEnableCustomLayout(bool on);
    bool IsEnableCustomLayout() const;
    // Merges the chosen cells into one view (true) or splits every view
    // among them into single cells (false); false when nothing changed.
    bool SetMerge(bool merge);
    // commit: stores the edited grid under code when code is a stored
    // layout, otherwise under the next free code 1 to 9999; the stored
    // layout becomes current and is reported through signalUpdatePage before
    // the call returns, so GetViewLayout names it. Not commit: drops the edit.
    bool SaveLayout(int code, const QString &name, bool commit);
    // Stored layouts only; a deleted current layout gives way to 10003.
    bool DeleteLayout(int code);
    bool SetCurPage(int page);
    int GetCurPage() const;
    int GetPageCount() const;
    void SetSelect(int view);
    int GetSelect() const;
    // Any thread: the view is on the page shown.
    bool IsShowChannel(int view) const;
    // Any thread: the view's rectangle in device pixels, on its own page.
    bool GetRect(int view, QRect &rect) const;
    // Any thread: the size in device pixels a picture of the source's shape
    // is drawn at in the view; empty while the view is not on the page
    // shown. A picture of this size and of the surface's format (32-bit
    // BGRA words, the decoders' RGB32 output) is only copied, not converted.
    QSize GetPictureSize(int view, const QSize &source) const;
    // Changes whenever GetPictureSize may answer differently for any view of
    // any surface, so that a caller can keep its sizes until it moves.
    static quint64 GetPictureSizeEpoch();
    // 1 shows the lock picture over the grid and ignores input, 0 removes it.
    void SetLock(int lock);
    int GetLock() const;

    // ---- Per view ---------------------------------------------------------
    // The overlay buttons of a view appear only while its control is on,
    // in a row at the top right while the pointer is over the view.
    void EnableControl(int view, bool on);
    bool IsEnableControl(int view) const;
    // Every button shows until hidden, except the sequence button (13).
    void ShowControlBtn(int view, int buttonType, bool show);
    bool IsShowControlBtn(int view, int buttonType) const;
    void SetCaption(int view, const QString &caption);
    QString GetCaption(int view) const;
    void SetCaptionBgColor(int view, const QColor &color);
    QColor GetCaptionBgColor(int view) const;
    void SetDrawDisconnect(int view, bool on);
    bool IsDrawDisconnect(int view) const;
    void SetDrawVideoLoss(int view, bool on);
    bool IsDrawVideoLoss(int view) const;
    // 1 normal, 2 alarm, 3 motion, 4 emergency recording.
    void SetEventState(int view, int state);
    int GetEventState(int view) const;
    void SetEventChannel(int view, bool on);
    bool IsEnableEventChannel(int view) const;
    // Non-zero shows the recording mark (with ShowRecordStatus).
    void SetStatusSignal(int view, int signal);
    int GetStatusSignal(int view) const;
    // Any thread.
    void SetEnableAudio(int view, bool on);
    bool IsEnableAudio(int view) const;
    void SetEnableMic(int view, bool on);
    bool IsEnableMic(int view) const;
    void SetEnablePTZ(int view, bool on);
    bool IsEnablePTZ(int view) const;
    // The PTZ overlay (lens buttons and pad) inside PTZ mode.
    void ShowPtzControl(int view, bool show);
    bool IsShowPtzControl(int view) const;
    // Flipped by the auto-focus button, before signalAutoFocus.
    void SetEnableAutoFocus(int view, bool on);
    bool IsEnableAutoFocus(int view) const;
    void SetEnableDigitalZoom(int view, bool on);
    bool IsEnableDigitalZoom(int view) const;
    // The picture turns by angle (0, 90, 180, -90, -180) whether or not the
    // rotation overlay (on) shows; leaving the overlay by its back button
    // emits signalExitRotation(view, angle).
    void SetEnableRotation(int view, bool on, float angle);
    bool IsEnableRotation(int view) const;
    float GetRotationAngle(int view) const;
    // Keeps the picture's shape (bars around it) instead of filling the view;
    // mode is kept, every mode keeps the shape the same way.
    void SetEnableAspectRatio(int view, bool on, int mode);
    bool IsEnableAspectRatio(int view) const;
    // The instant-playback overlay: time bar and transport buttons.
    void SetEnableInstPlay(int view, bool on);
    bool IsEnableInstPlay(int view) const;
    void SetEnableERecord(int view, bool on);
    bool IsEnableERecord(int view) const;
    // Fisheye filter kind shown in the view (0x10000000, 0x20000000,
    // 0x100000, 0x200000 or 0); also taken from each picture's fisheye mode.
    void SetFisheyeFilter(int view, int kind);
    int GetFisheyeFilter(int view) const;
    void SetShowVARuleOverlay(int view, bool on);
    bool IsShowVARuleOverlay(int view) const;
    void SetShowVAObjectOverlay(int view, bool on);
    bool IsShowVAObjectOverlay(int view) const;
    // Any thread: the decoder whose pictures the view shows (live, playback).
    void SetDecoder(int view, CDecoderInterface *decoder);
    CDecoderInterface *GetDecoder(int view) const;
    void SetPBDecoder(int view, CDecoderInterface *decoder);
    CDecoderInterface *GetPBDecoder(int view) const;
    // Any thread: draws the picture, or plays the sound, of the record into
    // the view it names. A picture for a view not shown costs nothing; sound
    // plays only while the view's audio is on. No allocation, no GUI call:
    // the picture is converted into the view's slot and the GUI thread is
    // woken once for all that changed. flag is not used.
    bool MediaRender(const _MEDIA_INFO_T *info, bool flag);
    // A DZ_PICTURE_CALLBACK (DECODER_AddCallbackFunction): draws a
    // decoder's picture into view of the surface given as user pointer.
    static void RenderPicture(void *surface, unsigned int view, const DZ_PICTURE *picture);
    // Any thread: forgets the view's picture; IsVideoOn turns false.
    void ClearVideo(int view);
    bool IsVideoOn(int view) const;
    // The view's newest picture as shown (view size, turned as the view is)
    // and its caption.
    bool GetImage(int view, QImage &image, QString &caption) const;
    // Any thread: drops the view's queued sound.
    void SetAudioClear(int view);

    // ---- Time bar (instant playback) ---------------------------------------
    // The setters and getters are safe from any thread. The bar spans one
    // hour from its start.
    void SetStartTimeBarTime(int view, const QDateTime &start);
    bool GetStartTimeBarTime(int view, QDateTime &start) const;
    void SetCurTimeBar(int view, const QDateTime &time);
    QDateTime GetCurTimeBar(int view) const;
    // Recorded minutes: seconds since 1970 UTC -> recorded.
    void SetRecInfo(int view, const QMap<qint64, bool> &marks);
    // Speeds 1 to 5; the last call sets the direction.
    void SetForwardSpeed(int view, int speed);
    void SetBackwardSpeed(int view, int speed);
    // Positive forward, negative backward, 0 before either was set.
    int GetPlaySpeed(int view) const;
    // GUI thread: the view is in instant playback and large enough for the bar.
    bool IsVisibleTimeBar(int view) const;
    // Any thread: the left button is held on the view's time bar / elsewhere on the view.
    bool IsTimeBarClick(int view) const;
    bool IsBgClick(int view) const;

    // ---- Whole surface ----------------------------------------------------
    void SetTooltip(int buttonType, const QString &text);
    QString GetTooltip(int buttonType) const;
    void SetDisconnectMsg(const QString &text);
    void SetBgImage(const QImage &image);
    // A QDateTime format for the pictures' time ("yyyy-MM-dd AP hh:mm:ss").
    void SetDateTimeFormat(const QString &format);
    void ShowRecordStatus(bool on);
    void ShowChannelName(bool on);
    void ShowDateTime(bool on);
    // Any thread.
    void SetMicMute(bool mute);
    bool IsMicMute() const;
    void SetAudioMute(bool mute);
    bool IsAudioMute() const;
    // 1 to 100.
    void SetMicVolume(int volume);
    int GetMicVolume() const;
    void SetAudioVolume(int volume);
    int GetAudioVolume() const;

    // ---- Skin pictures, font and colours (each call keeps a copy) ---------
    void SetRotInfoBgImage(const QImage &image);
    void SetPtzBgImage(const QImage &image);
    void SetFlameObjectTagImage(const QImage &image);
    void SetPtzCenterArrowImage(const QImage &image);
    void SetHandleOverImage(const QImage &image);
    void SetHandleClickImage(const QImage &image);
    void SetFingerOverImage(const QImage &image);
    void SetFingerClickImage(const QImage &image);
    void SetButtonImage(DisplayButtonType type, DizezarUdaBtnState state, const QImage &image);
    void SetFont(const QFont *font);
    // Lines between views, and the ground of a view without picture.
    void setStrokeClr(const QColor &color);
    void setTransparentBgClr(const QColor &color);

    // ---- Diagnostics ------------------------------------------------------
    FrameStats GetFrameStats() const;
    // Off until set, and then called on the GUI thread once for each picture
    // a paint pass drew: the view, when the picture reached the surface and
    // when the pass was flushed, in nanoseconds of std::chrono::steady_clock.
    // Set and cleared (null) on the GUI thread; pictures that arrived while
    // it was off are not reported.
    using PaintObserver = void (*)(void *user, int view, qint64 arrivedNs, qint64 paintedNs);
    void SetPaintObserver(PaintObserver observer, void *user);
    // Mixes the next frames of sound (48000 Hz, 2 channels, 16 bits) from
    // every view whose audio is on, as the output device takes it; returns
    // the frames written (always frames: silence fills a gap).
    int PullAudio(qint16 *out, int frames);

private:
    CDizezarUda();
    std::unique_ptr<dizezaruda::CDzSurface> d;
    friend class QDizezarUdaWindow;
};
