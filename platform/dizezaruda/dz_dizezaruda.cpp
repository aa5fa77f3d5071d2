// CDizezarUda: the calls of the panels, the skin and the streams.
#include "dizezaruda.h"

#include "dizezarudawindow.h"
#include "dz_decoder.h"
#include "dz_surface.h"
#include "mvinfo.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <QTransform>

#include <cmath>
#include <cstddef>
#include <cstring>

using namespace dizezaruda;

namespace {

// Read once per surface, in CreateDizezarUda. It is atomic, so SetRecording and the creation of a
// surface may run on different threads.
std::atomic<bool> g_recording{false};

// Fisheye modes of the pictures and the filter kinds the panels use.
constexpr int kFisheyeKinds[5] = {0, 0x10000000, 0x20000000, 0x100000, 0x200000};

// Turns a panel's filter kind into its index in kFisheyeKinds, the mode number that the views
// store. For example 0x20000000 gives 2. The search starts at 1 because a kind of 0 and an unknown
// kind both end as mode 0, so the result is a valid index for GetFisheyeFilter.
int FisheyeModeOf(int kind)
{
    for (int m = 1; m < 5; ++m)
        if (kFisheyeKinds[m] == kind)
            return m;
    return 0;
}

// The angles the panels offer, kept within -180 to 180.
float NormalAngle(float angle)
{
    // NaN or infinity would pass through fmod as NaN and then fail both comparisons below, so it
    // is replaced by no rotation.
    if (!std::isfinite(angle))
        return 0;
    // fmod keeps the sign of its argument and leaves a value between -360 and 360, so a single
    // correction by one turn is enough. 270 becomes -90, -450 becomes -90 and then stays, and
    // exactly 180 or -180 is left as it is.
    float a = std::fmod(angle, 360.0f);
    if (a > 180.0f)
        a -= 360.0f;
    if (a < -180.0f)
        a += 360.0f;
    return a;
}

} // namespace

// Works only inside a member that can see d, and __func__ then gives that method's name. The
// arguments are evaluated only when a recorder exists, so they must not have side effects.
// __VA_OPT__ drops the comma for calls without arguments. The do/while makes the macro one
// statement.
#define DZ_REC(...)                                                                    \
    do {                                                                               \
        if (d->m_recorder)                                                             \
            d->m_recorder->Record(RecordText(__func__ __VA_OPT__(, ) __VA_ARGS__));                \
    } while (0)

// Per-view GUI calls: recorded, then nothing unless the view exists.
#define DZ_VIEW(view, ...)                                                             \
    DZ_REC(view __VA_OPT__(, ) __VA_ARGS__);                                                       \
    if (!d->ViewOk(view))                                                              \
    return

// The data array must come from new[] and the record from new, to match the two deletes. The array
// goes first, since its pointer lives in the record. Null is accepted.
void CDecoder::FreeMV(_MVINFO *info)
{
    if (!info)
        return;
    delete[] info->data;
    delete info;
}

CDizezarUda::CDizezarUda() : d(new CDzSurface(this)) {}

CDizezarUda::~CDizezarUda()
{
    // Tears the surface down explicitly while this object and d are still whole, so an owner may
    // delete it without calling Destroy first.
    d->Destroy();
}

CDizezarUda *CDizezarUda::CreateDizezarUda()
{
    auto *surface = new CDizezarUda;
    // The recorder is attached before the caller gets the surface, so Create is already recorded.
    // Surfaces made while the flag was off are not given one later.
    if (g_recording.load())
        surface->d->m_recorder.reset(new CDizezarUdaRecorder);
    return surface;
}

void CDizezarUda::DestroyDizezarUda(CDizezarUda *surface)
{
    delete surface;
}

void CDizezarUda::SetRecording(bool on)
{
    // Affects only surfaces created afterwards. Those that already exist keep the recorder they
    // have, or stay without one.
    g_recording.store(on);
}

CDizezarUdaRecorder *CDizezarUda::GetRecorder() const
{
    // The surface keeps ownership: the pointer must not be deleted by the caller nor used after
    // the surface is gone. Null means that the surface has no recorder.
    return d->m_recorder.get();
}

// ---- life ---------------------------------------------------------------------

bool CDizezarUda::Create(int viewCount, const QRect &rect, bool live, QWidget *parent)
{
    // The parent is recorded as a plain address. The call is recorded before it runs, so a Create
    // that fails shows up too.
    DZ_REC(viewCount, rect, live, static_cast<const void *>(parent));
    return d->Create(viewCount, rect, live, parent, d->m_recorder != nullptr);
}

bool CDizezarUda::IsCreated() const
{
    return d->Alive();
}

QDizezarUdaWindow *CDizezarUda::GetSurface() const
{
    return d->Alive() ? d->m_window : nullptr;
}

QOpenGLContext *CDizezarUda::GetContext() const
{
    DZ_REC();
    return nullptr;
}

qreal CDizezarUda::GetDevicePixelRatio() const
{
    // 1.0 is the neutral scale, so callers can multiply by the result before Create and after
    // Destroy.
    return d->Alive() ? d->Dpr() : 1.0;
}

void CDizezarUda::Destroy()
{
    DZ_REC();
    d->Destroy();
}

// ---- layouts and pages ----------------------------------------------------------

bool CDizezarUda::SetViewLayout(int code)
{
    DZ_REC(code);
    if (!d->Alive())
        return false;
    // Zero or less means that the book has no usable layout for this code. Leaving here also
    // protects the division below. With 4 views per page and view 5 selected, 5 / 4 + 1 gives page
    // 2; with nothing selected the first page is used.
    const int n = d->m_book.ViewCount(code);
    if (n <= 0)
        return false;
    // The page that holds the selected view.
    const int page = d->m_select >= 0 ? d->m_select / n + 1 : 1;
    if (!d->ApplyLayout(code, page))
        return false;
    // An active editor still holds the previous grid. It is restarted on the new one, and
    // m_editCode follows so that a cancelled edit in SaveLayout goes back to this layout.
    if (d->m_editor.IsActive()) {
        d->m_editor.Start(d->m_grid);
        d->m_editCode = code;
    }
    return true;
}

int CDizezarUda::GetViewLayout() const
{
    return d->Alive() ? d->m_code : 0;
}

int CDizezarUda::GetViewCount(int code) const
{
    return d->Alive() ? d->m_book.ViewCount(code) : 0;
}

bool CDizezarUda::GetLayout(int code, CLayoutItem &item) const
{
    return d->Alive() && d->m_book.Get(code, item);
}

bool CDizezarUda::UpdateLayout(int code, const CLayoutItem &item)
{
    DZ_REC(code, item.Name);
    if (!d->Alive() || !d->m_book.Update(code, item))
        return false;
    // Only a change to the layout on display needs a new arrangement. If it cannot be applied on
    // the current page, the surface falls back to page 1 of the 4 x 4 layout and reports the page,
    // because the caller did not ask for that move.
    if (code == d->m_code && !d->ApplyLayout(code, d->m_page)) {
        d->ApplyLayout(kLayout4x4, 1);
        d->ReportPage();
    }
    return true;
}

void CDizezarUda::SetCustomLayout(const CCustomLayout &layouts)
{
    DZ_REC(layouts.GetCount());
    if (!d->Alive())
        return;
    d->m_book.SetStored(layouts);
    // The new set may no longer contain the layout on display, so it is applied again by its code.
    // Failure leads to the same 4 x 4 fallback as in UpdateLayout.
    if (!d->ApplyLayout(d->m_code, d->m_page)) {
        d->ApplyLayout(kLayout4x4, 1);
        d->ReportPage();
    }
}

void CDizezarUda::GetCustomLayout(CCustomLayout &layouts) const
{
    if (d->Alive())
        layouts.Assign(d->m_book.All());
}

bool CDizezarUda::GetLayoutXml(int code, QString &xml) const
{
    // Fetched into a local item first, so xml keeps its old value when the surface is not alive or
    // the code is unknown.
    CLayoutItem item;
    if (!d->Alive() || !d->m_book.Get(code, item))
        return false;
    xml = item.ToXml();
    return true;
}

CLayoutItem CDizezarUda::GetCurrentLayoutItem() const
{
    CLayoutItem item;
    if (d->Alive())
        d->m_book.Get(d->m_code, item);
    return item;
}

void CDizezarUda::SetEnableCustomLayout(bool on)
{
    DZ_REC(on);
    // Asking for the state that already holds does nothing. In particular a second "on" does not
    // restart the editor and throw away merges in progress.
    if (!d->Alive() || on == d->m_editor.IsActive())
        return;
    if (on) {
        // Editing starts from the full 8 x 8 grid, so that saving it makes a
        // new layout; SetViewLayout then loads a stored one to change it.
        if (d->m_code != kLayout8x8) {
            d->ApplyLayout(kLayout8x8, 1);
            d->ReportPage();
        }
        d->m_editor.Start(d->m_grid);
        d->m_editCode = d->m_code;
    } else {
        d->m_editor.Stop();
    }
    // A mouse press begun in one mode must not be completed in the other, so it is forgotten
    // before the views are laid out again.
    d->m_press = CDzPress{};
    d->Relayout();
}

bool CDizezarUda::IsEnableCustomLayout() const
{
    return d->Alive() && d->m_editor.IsActive();
}

bool CDizezarUda::SetMerge(bool merge)
{
    DZ_REC(merge);
    if (!d->Alive())
        return false;
    // The editor reports whether the grid really changed. A merge or unmerge that had no effect
    // costs no repaint and returns false to the panel.
    const bool changed = merge ? d->m_editor.Merge() : d->m_editor.Unmerge();
    if (changed)
        d->MarkAllDirty();
    return changed;
}

bool CDizezarUda::SaveLayout(int code, const QString &name, bool commit)
{
    DZ_REC(code, name, commit);
    if (!d->Alive() || !d->m_editor.IsActive())
        return false;
    // Without commit this is a cancel: the editor starts again from the stored form of the layout
    // being edited, and code and name are not used. Editing stays on. If that layout is not in the
    // book, the editor keeps its grid, and the call still returns true.
    if (!commit) {
        CLayoutItem before;
        if (d->m_book.Get(d->m_editCode, before))
            d->m_editor.Start(CDzGrid::FromItem(before));
        d->MarkAllDirty();
        return true;
    }
    CLayoutItem old;
    int target = code;
    CLayoutItem item;
    // Only an existing layout that is neither built in nor the favorite is overwritten. It keeps
    // its index, key and dwell time, which the editor's grid does not supply. Any other code takes
    // the branch below and is saved as a new layout under a free id.
    if (code != kFavoriteLayout && !CDzLayoutBook::IsBuiltin(code) && d->m_book.Get(code, old)) {
        item = d->m_editor.ToItem(code, name);
        item.LayoutIndex = old.LayoutIndex;
        item.UniqueKey = old.UniqueKey;
        item.DwellTime = old.DwellTime;
    } else {
        target = d->m_book.NextFreeId();
        if (target <= 0 || CDzLayoutBook::IsBuiltin(target))
            return false; // every stored code is taken
        item = d->m_editor.ToItem(target, name);
    }
    // The order matters: the book must hold the item before ApplyLayout can find it by code, and
    // the editor then restarts from the grid that was just applied. Editing goes on with the saved
    // layout, which is now also what a cancel returns to.
    d->m_book.Update(target, item);
    d->ApplyLayout(target, 1);
    d->m_editor.Start(d->m_grid);
    d->m_editCode = target;
    d->ReportPage();
    return true;
}

bool CDizezarUda::DeleteLayout(int code)
{
    DZ_REC(code);
    // The favorite is refused before Remove is tried, so its entry is never touched from here.
    // Deleting the layout on display moves the surface to page 1 of 4 x 4, since its code can no
    // longer be applied.
    if (!d->Alive() || code == kFavoriteLayout || !d->m_book.Remove(code))
        return false;
    if (code == d->m_code) {
        d->ApplyLayout(kLayout4x4, 1);
        d->ReportPage();
    }
    return true;
}

bool CDizezarUda::SetCurPage(int page)
{
    DZ_REC(page);
    // Pages count from 1. A page out of range is refused rather than clamped, so the current page
    // stays: with 3 pages, both 0 and 4 return false.
    if (!d->Alive() || page < 1 || page > d->PageCount())
        return false;
    return d->ApplyLayout(d->m_code, page);
}

int CDizezarUda::GetCurPage() const
{
    return d->Alive() ? d->m_page : 0;
}

int CDizezarUda::GetPageCount() const
{
    return d->Alive() ? d->PageCount() : 0;
}

void CDizezarUda::SetSelect(int view)
{
    DZ_VIEW(view);
    // The old view is marked before m_select is overwritten, as its selection frame has to be
    // removed. The new view is marked afterwards to get its own.
    d->MarkDirty(d->m_select);
    d->m_select = view;
    d->MarkDirty(view);
}

int CDizezarUda::GetSelect() const
{
    return d->Alive() ? d->m_select : -1;
}

bool CDizezarUda::IsShowChannel(int view) const
{
    return d->ViewOk(view) && d->IsShown(view);
}

bool CDizezarUda::GetRect(int view, QRect &rect) const
{
    if (!d->ViewOk(view))
        return false;
    // m_deviceRects is read under the geometry mutex so that a new layout cannot change the
    // rectangle halfway through the copy. An invalid rectangle is still written to rect, so
    // callers must go by the return value.
    std::lock_guard<std::mutex> lock(d->m_geoMutex);
    rect = d->m_deviceRects[size_t(view)];
    return rect.isValid();
}

QSize CDizezarUda::GetPictureSize(int view, const QSize &source) const
{
    if (!d->ViewOk(view))
        return {};
    return d->m_slots[size_t(view)].PictureSize(source);
}

quint64 CDizezarUda::GetPictureSizeEpoch()
{
    return CDzFrameSlot::TargetEpoch();
}

void CDizezarUda::SetLock(int lock)
{
    DZ_REC(lock);
    if (!d->Alive())
        return;
    // Any nonzero value is stored as 1, which is what GetLock returns. The press and hover state
    // are dropped so that nothing started before the change carries over, and the whole window is
    // then painted anew.
    d->m_lock = lock ? 1 : 0;
    d->m_press = CDzPress{};
    d->SetHover(-1, 0);
    d->m_fullPaint.store(true);
    d->MarkAllDirty();
}

int CDizezarUda::GetLock() const
{
    return d->Alive() ? d->m_lock : 0;
}

// ---- per view -------------------------------------------------------------------

void CDizezarUda::EnableControl(int view, bool on)
{
    DZ_VIEW(view, on);
    d->SetUiValue(view, &CDzViewUi::control, on);
}

bool CDizezarUda::IsEnableControl(int view) const
{
    return d->UiValue(view, &CDzViewUi::control);
}

void CDizezarUda::ShowControlBtn(int view, int buttonType, bool show)
{
    DZ_VIEW(view, buttonType, show);
    // Each type owns one bit of a 64-bit mask, so the type has to be checked before it is used as
    // a shift count. Bit 0 stays unused because types start at 1.
    if (buttonType < 1 || buttonType > DBT_LAST)
        return;
    quint64 &hidden = d->m_ui[size_t(view)].hiddenButtons;
    // The 1 is widened before the shift, since shifting a plain int by 32 or more is undefined.
    // Type 3 gives the mask 8: showing the button clears that bit, hiding it sets it, and the
    // other buttons keep theirs.
    const quint64 bit = quint64(1) << buttonType;
    hidden = show ? hidden & ~bit : hidden | bit;
    d->MarkDirty(view);
}

bool CDizezarUda::IsShowControlBtn(int view, int buttonType) const
{
    if (!d->ViewOk(view) || buttonType < 1 || buttonType > DBT_LAST)
        return false;
    return !(d->m_ui[size_t(view)].hiddenButtons & (quint64(1) << buttonType));
}

void CDizezarUda::SetCaption(int view, const QString &caption)
{
    DZ_VIEW(view, caption);
    d->SetUiValue(view, &CDzViewUi::caption, caption);
}

QString CDizezarUda::GetCaption(int view) const
{
    return d->UiValue(view, &CDzViewUi::caption);
}

void CDizezarUda::SetCaptionBgColor(int view, const QColor &color)
{
    DZ_VIEW(view, color);
    d->SetUiValue(view, &CDzViewUi::captionBg, color);
}

QColor CDizezarUda::GetCaptionBgColor(int view) const
{
    return d->UiValue(view, &CDzViewUi::captionBg);
}

void CDizezarUda::SetDrawDisconnect(int view, bool on)
{
    DZ_VIEW(view, on);
    d->SetUiValue(view, &CDzViewUi::disconnect, on);
}

bool CDizezarUda::IsDrawDisconnect(int view) const
{
    return d->UiValue(view, &CDzViewUi::disconnect);
}

void CDizezarUda::SetDrawVideoLoss(int view, bool on)
{
    DZ_VIEW(view, on);
    d->SetUiValue(view, &CDzViewUi::videoLoss, on);
}

bool CDizezarUda::IsDrawVideoLoss(int view) const
{
    return d->UiValue(view, &CDzViewUi::videoLoss);
}

void CDizezarUda::SetEventState(int view, int state)
{
    DZ_VIEW(view, state);
    d->SetUiValue(view, &CDzViewUi::eventState, state);
}

int CDizezarUda::GetEventState(int view) const
{
    return d->UiValue(view, &CDzViewUi::eventState);
}

void CDizezarUda::SetEventChannel(int view, bool on)
{
    DZ_VIEW(view, on);
    d->SetUiValue(view, &CDzViewUi::eventChannel, on);
}

bool CDizezarUda::IsEnableEventChannel(int view) const
{
    return d->UiValue(view, &CDzViewUi::eventChannel);
}

void CDizezarUda::SetStatusSignal(int view, int signal)
{
    DZ_VIEW(view, signal);
    d->SetUiValue(view, &CDzViewUi::statusSignal, signal);
}

int CDizezarUda::GetStatusSignal(int view) const
{
    return d->UiValue(view, &CDzViewUi::statusSignal);
}

void CDizezarUda::SetEnableAudio(int view, bool on)
{
    DZ_VIEW(view, on);
    {
        // Values in m_shared are read and written under the view's own mutex, while those in m_ui
        // are used without a lock. The inner block ends the lock before WantAudio and MarkDirty
        // are called.
        CDzViewShared &s = d->m_shared[size_t(view)];
        std::lock_guard<std::mutex> lock(s.mutex);
        s.audio = on;
        // The ring is made on the first use, so views that never play sound do not pay for its
        // buffer.
        if (on && !s.ring)
            s.ring.reset(new CDzPcmRing);
        // Switching off empties the ring but keeps it. Switching on again then starts without old
        // samples and without a new allocation.
        if (!on && s.ring)
            s.ring->Clear();
    }
    if (on)
        d->WantAudio();
    d->MarkDirty(view);
}

bool CDizezarUda::IsEnableAudio(int view) const
{
    if (!d->ViewOk(view))
        return false;
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    return d->m_shared[size_t(view)].audio;
}

void CDizezarUda::SetEnableMic(int view, bool on)
{
    DZ_VIEW(view, on);
    {
        std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
        d->m_shared[size_t(view)].mic = on;
    }
    d->MarkDirty(view);
}

bool CDizezarUda::IsEnableMic(int view) const
{
    if (!d->ViewOk(view))
        return false;
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    return d->m_shared[size_t(view)].mic;
}

void CDizezarUda::SetEnablePTZ(int view, bool on)
{
    DZ_VIEW(view, on);
    d->m_ui[size_t(view)].ptz = on;
    d->MarkDirty(view);
    // PTZ mode affects the mouse cursor, so it is refreshed at once instead of waiting for the
    // next mouse move.
    d->UpdateCursor();
}

bool CDizezarUda::IsEnablePTZ(int view) const
{
    return d->UiValue(view, &CDzViewUi::ptz);
}

void CDizezarUda::ShowPtzControl(int view, bool show)
{
    DZ_VIEW(view, show);
    d->SetUiValue(view, &CDzViewUi::showPtz, show);
}

bool CDizezarUda::IsShowPtzControl(int view) const
{
    return d->UiValue(view, &CDzViewUi::showPtz);
}

void CDizezarUda::SetEnableAutoFocus(int view, bool on)
{
    DZ_VIEW(view, on);
    d->SetUiValue(view, &CDzViewUi::autoFocus, on);
}

bool CDizezarUda::IsEnableAutoFocus(int view) const
{
    return d->UiValue(view, &CDzViewUi::autoFocus);
}

void CDizezarUda::SetEnableDigitalZoom(int view, bool on)
{
    DZ_VIEW(view, on);
    CDzViewUi &u = d->m_ui[size_t(view)];
    u.zoom = on;
    // The zoom rectangle is in fractions of the picture, so (0, 0, 1, 1) is all of it. Switching
    // zoom on leaves the rectangle alone; switching it off drops the enlarged part.
    if (!on)
        u.zoomRect = QRectF(0, 0, 1, 1);
    d->MarkDirty(view);
}

bool CDizezarUda::IsEnableDigitalZoom(int view) const
{
    return d->UiValue(view, &CDzViewUi::zoom);
}

void CDizezarUda::SetEnableRotation(int view, bool on, float angle)
{
    DZ_VIEW(view, on, angle);
    CDzViewUi &u = d->m_ui[size_t(view)];
    u.rotationMode = on;
    // The angle is stored even when on is false, so leaving rotation mode can keep the picture
    // turned. GetRotationAngle returns the normalized value: after 270 it reports -90.
    u.angle = NormalAngle(angle);
    d->UpdateTarget(view); // a quarter turn changes the picture's shape
    d->MarkDirty(view);
}

bool CDizezarUda::IsEnableRotation(int view) const
{
    return d->UiValue(view, &CDzViewUi::rotationMode);
}

float CDizezarUda::GetRotationAngle(int view) const
{
    return d->UiValue(view, &CDzViewUi::angle);
}

void CDizezarUda::SetEnableAspectRatio(int view, bool on, int mode)
{
    DZ_VIEW(view, on, mode);
    // Both values are stored before UpdateTarget, so the picture size is worked out from the new
    // setting and not from a mix of old and new.
    d->m_ui[size_t(view)].aspect = on;
    d->m_ui[size_t(view)].aspectMode = mode;
    d->UpdateTarget(view);
    d->MarkDirty(view);
}

bool CDizezarUda::IsEnableAspectRatio(int view) const
{
    return d->UiValue(view, &CDzViewUi::aspect);
}

void CDizezarUda::SetEnableInstPlay(int view, bool on)
{
    DZ_VIEW(view, on);
    d->m_ui[size_t(view)].instPlay = on;
    {
        // The state is kept twice: instPlay for the GUI getters and playing behind the mutex.
        // Stopping resets the speed to 0, while starting leaves it as it is. SetForwardSpeed and
        // SetBackwardSpeed set only playing, so they do not change what IsEnableInstPlay returns.
        std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
        d->m_shared[size_t(view)].playing = on;
        if (!on)
            d->m_shared[size_t(view)].speed = 0;
    }
    d->MarkDirty(view);
}

bool CDizezarUda::IsEnableInstPlay(int view) const
{
    return d->UiValue(view, &CDzViewUi::instPlay);
}

void CDizezarUda::SetEnableERecord(int view, bool on)
{
    DZ_VIEW(view, on);
    d->SetUiValue(view, &CDzViewUi::eRecord, on);
}

bool CDizezarUda::IsEnableERecord(int view) const
{
    return d->UiValue(view, &CDzViewUi::eRecord);
}

void CDizezarUda::SetFisheyeFilter(int view, int kind)
{
    DZ_VIEW(view, kind);
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    // Stores the mode index, not the kind. RenderPicture reads it for each picture, so a change
    // takes effect from the next one and does not alter the picture already shown.
    d->m_shared[size_t(view)].pictureFisheye = FisheyeModeOf(kind);
}

int CDizezarUda::GetFisheyeFilter(int view) const
{
    if (!d->ViewOk(view))
        return 0;
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    return kFisheyeKinds[d->m_shared[size_t(view)].pictureFisheye];
}

void CDizezarUda::SetShowVARuleOverlay(int view, bool on)
{
    DZ_VIEW(view, on);
    d->SetUiValue(view, &CDzViewUi::vaRule, on);
}

bool CDizezarUda::IsShowVARuleOverlay(int view) const
{
    return d->UiValue(view, &CDzViewUi::vaRule);
}

void CDizezarUda::SetShowVAObjectOverlay(int view, bool on)
{
    DZ_VIEW(view, on);
    d->SetUiValue(view, &CDzViewUi::vaObject, on);
}

bool CDizezarUda::IsShowVAObjectOverlay(int view) const
{
    return d->UiValue(view, &CDzViewUi::vaObject);
}

void CDizezarUda::SetDecoder(int view, CDecoderInterface *decoder)
{
    DZ_VIEW(view, static_cast<const void *>(decoder));
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    // Only the pointer is kept: the previous decoder is not deleted, and null detaches the view.
    // The playback decoder has a field of its own, so a view can hold both.
    d->m_shared[size_t(view)].decoder = decoder;
}

CDecoderInterface *CDizezarUda::GetDecoder(int view) const
{
    if (!d->ViewOk(view))
        return nullptr;
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    return d->m_shared[size_t(view)].decoder;
}

void CDizezarUda::SetPBDecoder(int view, CDecoderInterface *decoder)
{
    DZ_VIEW(view, static_cast<const void *>(decoder));
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    d->m_shared[size_t(view)].pbDecoder = decoder;
}

CDecoderInterface *CDizezarUda::GetPBDecoder(int view) const
{
    if (!d->ViewOk(view))
        return nullptr;
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    return d->m_shared[size_t(view)].pbDecoder;
}

bool CDizezarUda::MediaRender(const _MEDIA_INFO_T *info, bool flag)
{
    Q_UNUSED(flag);
    // The record may come from an older or newer host: only the bytes both know.
    if (!info || info->size < int(offsetof(_MEDIA_INFO_T, width)))
        return false;
    _MEDIA_INFO_T m;
    // At most sizeof m bytes are copied and never more than the caller's record holds. Code below
    // must read m and not info, because fields past the caller's size do not exist there.
    std::memcpy(&m, info, std::min<size_t>(size_t(info->size), sizeof m));
    if (d->m_recorder)
        d->m_recorder->Record(RecordText("MediaRender", int(m.view)));
    if (!d->ViewOk(m.view))
        return false;
    // A media type of 0 leaves the kind open, and the format then decides: values from
    // DZ_CODEC_PCM upward count as audio. Other types are treated as video.
    const bool audio = m.mediaType == 2 || (m.mediaType == 0 && m.format >= DZ_CODEC_PCM);
    const DZ_PICTURE_DESC &pic = m.picture;
    if (audio) {
        // For sound the picture fields are reused: width holds the channels, height the rate and
        // format the bits per sample. A field that is zero or negative falls back to the matching
        // audio field of the record.
        const int channels = pic.width > 0 ? pic.width : m.audioChannels;
        const int rate = pic.height > 0 ? pic.height : m.audioRate;
        const int bits = pic.format > 0 ? pic.format : m.audioBits;
        const int bytes = pic.size.out.bufferSize;
        // Only 16-bit samples are accepted, which is why a frame below is 2 * channels bytes. A
        // stereo buffer of 3840 bytes gives 3840 / 4 = 960 frames; leftover bytes that do not fill
        // a frame are ignored. The channel check also prevents a division by zero.
        if (bits != 16 || !pic.data || bytes <= 0 || channels <= 0)
            return false;
        return d->RenderAudio(m.view, reinterpret_cast<const int16_t *>(pic.data),
                              bytes / (2 * channels), channels, rate);
    }
    const int format = PixelFormatOf(pic.format);
    // The limit on each side keeps the byte count within an int: even at 4 bytes per pixel, 16384
    // x 16384 needs 1073741824 bytes.
    if (format < 0 || !pic.data || pic.width <= 0 || pic.height <= 0 || pic.width > 16384
        || pic.height > 16384)
        return false;
    // The decoder packs planes without padding: the buffer must hold them all.
    if (pic.size.out.bufferSize < PictureBytes(pic.format, pic.width, pic.height))
        return false;
    CDzPlanes planes;
    planes.format = format;
    planes.width = pic.width;
    planes.height = pic.height;
    // No pixels are copied here. libavutil only computes plane pointers into pic.data and line
    // sizes, with alignment 1 to match the unpadded planes. The caller's buffer must therefore
    // stay valid until RenderVideo returns.
    uint8_t *data[4];
    if (av_image_fill_arrays(data, planes.lines, pic.data, AVPixelFormat(format), pic.width,
                             pic.height, 1) < 0)
        return false;
    for (int i = 0; i < 4; ++i)
        planes.data[i] = data[i];
    CDzPictureMeta meta;
    meta.timeSeconds = m.timeSeconds;
    meta.timeMs = m.timeMs;
    // The source size is passed on only when both sides are known; a half-filled pair is ignored.
    if (m.width > 0 && m.height > 0)
        meta.source = QSize(m.width, m.height);
    // The fisheye mode comes from the record itself, not from the view's SetFisheyeFilter setting
    // as in RenderPicture. A mode outside 0 to 4 is drawn as 0.
    return d->RenderVideo(m.view, planes, meta, m.fisheyeMode >= 0 && m.fisheyeMode <= 4 ? m.fisheyeMode : 0);
}

// Static entry for decoder callbacks: surface carries the CDizezarUda pointer as void *, so it
// must be exactly that type and still alive during the call.
void CDizezarUda::RenderPicture(void *surface, unsigned int view, const DZ_PICTURE *picture)
{
    auto *self = static_cast<CDizezarUda *>(surface);
    // The view is compared as unsigned before it is cast to int, so a huge value cannot turn into
    // a negative index.
    if (!self || !picture || view >= unsigned(kMaxViews))
        return;
    const int format = PixelFormatOf(picture->format);
    // Only the first plane is required, as packed formats such as RGB32 have no others.
    if (format < 0 || picture->width <= 0 || picture->height <= 0 || !picture->plane[0])
        return;
    CDzPlanes planes;
    planes.format = format;
    planes.width = picture->width;
    planes.height = picture->height;
    for (int i = 0; i < 3; ++i) {
        planes.data[i] = picture->plane[i];
        planes.lines[i] = picture->lineSize[i];
    }
    int fisheye = 0;
    // The view is checked before m_shared is indexed. The lock covers just the read of the mode
    // and is released before rendering, so GUI calls on this view do not wait for a whole picture.
    if (self->d->ViewOk(int(view))) {
        std::lock_guard<std::mutex> lock(self->d->m_shared[view].mutex);
        fisheye = self->d->m_shared[view].pictureFisheye;
    }
    // The metadata is left at its defaults, because this path passes no picture time and no
    // separate source size. MediaRender does pass them.
    self->d->RenderVideo(int(view), planes, CDzPictureMeta{}, fisheye);
}

void CDizezarUda::ClearVideo(int view)
{
    DZ_VIEW(view);
    d->m_slots[size_t(view)].Clear();
    d->MarkDirty(view);
}

bool CDizezarUda::IsVideoOn(int view) const
{
    return d->ViewOk(view) && d->m_slots[size_t(view)].HasVideo();
}

bool CDizezarUda::GetImage(int view, QImage &image, QString &caption) const
{
    if (!d->ViewOk(view))
        return false;
    // Works on a copy of the newest picture. Without one the call fails and leaves image and
    // caption as they were.
    QImage newest = d->m_slots[size_t(view)].Newest();
    if (newest.isNull())
        return false;
    const float angle = d->m_ui[size_t(view)].angle;
    // The snapshot is turned by the view's angle whether or not rotation mode is on. Qt enlarges
    // the image to hold the turned corners: 90 degrees turns 1920 x 1080 into 1080 x 1920. Angle 0
    // skips the extra pass over the pixels.
    if (angle != 0.0f)
        newest = newest.transformed(QTransform().rotate(double(angle)));
    image = newest;
    caption = d->m_ui[size_t(view)].caption;
    return true;
}

void CDizezarUda::SetAudioClear(int view)
{
    DZ_VIEW(view);
    CDzPcmRing *ring = nullptr;
    {
        std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
        ring = d->m_shared[size_t(view)].ring.get();
    }
    // A view whose audio was never enabled has no ring, and then there is nothing to clear.
    if (ring)
        ring->Clear();
}

// ---- time bar -------------------------------------------------------------------

namespace {

// An invalid time is the way to unset a bar value: it is stored as kNoTime, and the getters turn
// that back into "no time".
qint64 TimeValue(const QDateTime &t)
{
    return t.isValid() ? t.toMSecsSinceEpoch() : kNoTime;
}

} // namespace

void CDizezarUda::SetStartTimeBarTime(int view, const QDateTime &start)
{
    DZ_VIEW(view, start);
    {
        std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
        d->m_shared[size_t(view)].barStart = TimeValue(start);
    }
    d->MarkDirty(view);
}

bool CDizezarUda::GetStartTimeBarTime(int view, QDateTime &start) const
{
    if (!d->ViewOk(view))
        return false;
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    if (d->m_shared[size_t(view)].barStart == kNoTime)
        return false;
    // Only the instant is stored, so the result is in UTC even if the caller had set a local time.
    // When no start is set, the method returns false before this and start is unchanged.
    start = QDateTime::fromMSecsSinceEpoch(d->m_shared[size_t(view)].barStart, Qt::UTC);
    return true;
}

void CDizezarUda::SetCurTimeBar(int view, const QDateTime &time)
{
    DZ_VIEW(view, time);
    {
        std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
        d->m_shared[size_t(view)].barCursor = TimeValue(time);
    }
    d->MarkDirty(view);
}

QDateTime CDizezarUda::GetCurTimeBar(int view) const
{
    if (!d->ViewOk(view))
        return {};
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    const qint64 t = d->m_shared[size_t(view)].barCursor;
    return t == kNoTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
}

void CDizezarUda::SetRecInfo(int view, const QMap<qint64, bool> &marks)
{
    // Only the number of marks is recorded, which keeps the record short for long recordings.
    DZ_VIEW(view, int(marks.size()));
    // The map is copied before the lock is taken, and the swap inside it is just a pointer
    // exchange. Afterwards copy holds the old map, which is released at the end of the method,
    // outside the mutex. A reader still holding the old pointer keeps a complete map, as the
    // contents are const.
    QSharedPointer<const QMap<qint64, bool>> copy(new QMap<qint64, bool>(marks));
    {
        std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
        std::swap(d->m_shared[size_t(view)].recInfo, copy);
    }
    d->MarkDirty(view);
}

void CDizezarUda::SetForwardSpeed(int view, int speed)
{
    DZ_VIEW(view, speed);
    {
        std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
        // The sign carries the direction: forward is 1 to 5, backward -1 to -5. Here 0 becomes 1
        // and 9 becomes 5.
        d->m_shared[size_t(view)].speed = std::clamp(speed, 1, 5);
        d->m_shared[size_t(view)].playing = true;
    }
    d->MarkDirty(view);
}

void CDizezarUda::SetBackwardSpeed(int view, int speed)
{
    DZ_VIEW(view, speed);
    {
        std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
        // The caller passes a positive speed, which is clamped first and negated after: 3 is
        // stored as -3. A negative argument is clamped to 1 and so gives -1.
        d->m_shared[size_t(view)].speed = -std::clamp(speed, 1, 5);
        d->m_shared[size_t(view)].playing = true;
    }
    d->MarkDirty(view);
}

int CDizezarUda::GetPlaySpeed(int view) const
{
    if (!d->ViewOk(view))
        return 0;
    std::lock_guard<std::mutex> lock(d->m_shared[size_t(view)].mutex);
    return d->m_shared[size_t(view)].speed;
}

bool CDizezarUda::IsVisibleTimeBar(int view) const
{
    return d->ViewOk(view) && d->TimeBarVisible(view);
}

bool CDizezarUda::IsTimeBarClick(int view) const
{
    // One variable names the clicked view, so at most one view can answer true at a time. The
    // background click works the same way with its own variable.
    return d->ViewOk(view) && d->m_barClickView.load() == view;
}

bool CDizezarUda::IsBgClick(int view) const
{
    return d->ViewOk(view) && d->m_bgClickView.load() == view;
}

// ---- whole surface --------------------------------------------------------------

void CDizezarUda::SetTooltip(int buttonType, const QString &text)
{
    DZ_REC(buttonType, text);
    // Kept per button type for the whole surface, not per view. Like the other calls of this
    // section it does not ask whether the surface is alive, and a type without a text reads back
    // as an empty string.
    d->m_tooltips.insert(buttonType, text);
}

QString CDizezarUda::GetTooltip(int buttonType) const
{
    return d->m_tooltips.value(buttonType);
}

void CDizezarUda::SetDisconnectMsg(const QString &text)
{
    DZ_REC(text);
    d->m_disconnectMsg = text;
    d->MarkAllDirty();
}

void CDizezarUda::SetBgImage(const QImage &image)
{
    DZ_REC(image);
    d->m_bgImage = image;
    d->MarkAllDirty();
}

void CDizezarUda::SetDateTimeFormat(const QString &format)
{
    DZ_REC(format);
    d->m_dateTimeFormat = format;
    d->MarkAllDirty();
}

void CDizezarUda::ShowRecordStatus(bool on)
{
    DZ_REC(on);
    d->m_showRecordStatus = on;
    d->MarkAllDirty();
}

void CDizezarUda::ShowChannelName(bool on)
{
    DZ_REC(on);
    d->m_showChannelName = on;
    d->MarkAllDirty();
}

void CDizezarUda::ShowDateTime(bool on)
{
    DZ_REC(on);
    d->m_showDateTime = on;
    d->MarkAllDirty();
}

void CDizezarUda::SetMicMute(bool mute)
{
    DZ_REC(mute);
    // The mute flags and volumes are atomics, so they can be read without a lock while the GUI
    // changes them. These calls mark no view for repainting.
    d->m_micMute.store(mute);
}

bool CDizezarUda::IsMicMute() const
{
    return d->m_micMute.load();
}

void CDizezarUda::SetAudioMute(bool mute)
{
    DZ_REC(mute);
    d->m_audioMute.store(mute);
}

bool CDizezarUda::IsAudioMute() const
{
    return d->m_audioMute.load();
}

void CDizezarUda::SetMicVolume(int volume)
{
    DZ_REC(volume);
    // The lowest volume is 1, so a request for 0 is stored as 1. Silence is a matter for the mute
    // flag, which leaves the volume as it was.
    d->m_micVolume.store(std::clamp(volume, 1, 100));
}

int CDizezarUda::GetMicVolume() const
{
    return d->m_micVolume.load();
}

void CDizezarUda::SetAudioVolume(int volume)
{
    DZ_REC(volume);
    d->m_audioVolume.store(std::clamp(volume, 1, 100));
}

int CDizezarUda::GetAudioVolume() const
{
    return d->m_audioVolume.load();
}

// ---- skin ---------------------------------------------------------------------------

#define DZ_SKIN_IMAGE(Name, member)                                                    \
    void CDizezarUda::Name(const QImage &image)                                       \
    {                                                                                  \
        DZ_REC(image);                                                                 \
        d->member = image;                                                             \
        d->MarkAllDirty();                                                             \
    }

// Each line below becomes a whole method. As DZ_REC expands inside that method, the record carries
// its own name, such as SetPtzBgImage. QImage shares its pixels on assignment, so storing the
// image is cheap and later changes by the caller do not reach it.
DZ_SKIN_IMAGE(SetRotInfoBgImage, m_rotInfoBg)
DZ_SKIN_IMAGE(SetPtzBgImage, m_ptzBg)
DZ_SKIN_IMAGE(SetFlameObjectTagImage, m_flameTag)
DZ_SKIN_IMAGE(SetPtzCenterArrowImage, m_ptzArrow)
DZ_SKIN_IMAGE(SetHandleOverImage, m_handOver)
DZ_SKIN_IMAGE(SetHandleClickImage, m_handClick)
DZ_SKIN_IMAGE(SetFingerOverImage, m_fingerOver)
DZ_SKIN_IMAGE(SetFingerClickImage, m_fingerClick)

#undef DZ_SKIN_IMAGE

void CDizezarUda::SetButtonImage(DisplayButtonType type, DizezarUdaBtnState state,
                                 const QImage &image)
{
    DZ_REC(int(type), int(state), image);
    // Packs both values into one key: the type in the upper 32 bits, the state in the lower. Type
    // 3 with state 2 gives 3 * 4294967296 + 2 = 12884901890. The state goes through unsigned
    // because a negative one would otherwise be sign-extended and overwrite the type bits.
    d->m_buttonImages.insert(qint64(type) << 32 | qint64(unsigned(state)), image);
    d->MarkAllDirty();
}

void CDizezarUda::SetFont(const QFont *font)
{
    // A null font is recorded as an empty family name and then ignored. A real one is copied, so
    // the caller's object may go away after the call.
    DZ_REC(font ? font->family() : QString());
    if (!font)
        return;
    d->m_font = *font;
    d->MarkAllDirty();
}

void CDizezarUda::setStrokeClr(const QColor &color)
{
    DZ_REC(color);
    d->m_stroke = color;
    d->MarkAllDirty();
}

void CDizezarUda::setTransparentBgClr(const QColor &color)
{
    DZ_REC(color);
    d->m_ground = color;
    d->MarkAllDirty();
}

// ---- diagnostics --------------------------------------------------------------------

void CDizezarUda::SetPaintObserver(PaintObserver observer, void *user)
{
    d->m_paintObserver = observer;
    d->m_paintObserverUser = user;
    // Arrivals noted for the previous observer are dropped, so the new one is not told about
    // pictures from before it was set.
    d->m_paintedArrivals.clear();
    // Arrival times are stamped only while there is an observer; passing null turns that off. The
    // relaxed store is a plain on/off switch: it does not publish the observer and user fields,
    // which are not atomic, to other threads.
    d->m_stampArrivals.store(observer != nullptr, std::memory_order_relaxed);
}

CDizezarUda::FrameStats CDizezarUda::GetFrameStats() const
{
    // Each counter is loaded on its own, so the numbers are not one consistent snapshot: a picture
    // can be counted between two loads. Compare them over time or when rendering is idle.
    FrameStats s;
    s.rendered = d->m_rendered.load();
    s.dropped = d->m_dropped.load();
    s.painted = d->m_painted.load();
    s.paints = d->m_paints.load();
    s.shown = d->m_shownPictures.load();
    return s;
}

int CDizezarUda::PullAudio(qint16 *out, int frames)
{
    // A null buffer or a frame count of zero or less yields 0 before the mixer is involved, so Mix
    // can rely on a buffer and a positive count from this path.
    if (!out || frames <= 0)
        return 0;
    return d->Mix(out, frames);
}
