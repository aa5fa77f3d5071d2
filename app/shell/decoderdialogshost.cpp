/*
 * Hands out the decoder dialogs as plain QDialog pointers and later reads their results. Each
 * getter casts the dialog it is given back to its own class, so creation and reading must use the
 * matching pair of methods. One object without state serves every call while it is registered.
 */
#include "decoderdialogshost.h"

#include "decoderdialogs.h"

#include <panels/decoderpanel.h>

namespace {

class DecoderDialogsHost : public ORVALITEV2::IDecoderPanelDialogs
{
public:
    QDialog *createChannelAssignDialog(QWidget *parent, int channelCount,
                                       const QList<TySpDeviceInfo> &devices) override
    {
        auto *dialog = new DecoderChannelAssignDlg(channelCount, parent);
        dialog->setDeviceList(devices);
        return dialog;
    }
    QList<TySpDeviceInfo> assignedDevices(QDialog *dialog) const override
    {
        auto *assign = qobject_cast<DecoderChannelAssignDlg *>(dialog);
        return assign ? assign->getDeviceList() : QList<TySpDeviceInfo>();
    }
    int assignStartChannel(QDialog *dialog) const override
    {
        // A null pointer or a dialog of another class gives channel 0, unlike an assignment dialog
        // without a choice, which reports 1 itself.
        auto *assign = qobject_cast<DecoderChannelAssignDlg *>(dialog);
        return assign ? assign->getStartChannel() : 0;
    }
    QDialog *createLoadFileDialog(QWidget *parent, const TySpDeviceInfo &record) override
    {
        return new UI::QDECLoadFileDialog(record, parent);
    }
    QString loadFilePath(QDialog *dialog) const override
    {
        auto *load = qobject_cast<UI::QDECLoadFileDialog *>(dialog);
        return load ? load->getFilePath() : QString();
    }
};

DecoderDialogsHost g_host;

} // namespace

void installDecoderDialogsHost(bool on)
{
    // Only this host's own registration is withdrawn; a different one set in the meantime stays.
    if (on)
        ORVALITEV2::setDecoderPanelDialogs(&g_host);
    else if (ORVALITEV2::decoderPanelDialogs() == &g_host)
        ORVALITEV2::setDecoderPanelDialogs(nullptr);
}
