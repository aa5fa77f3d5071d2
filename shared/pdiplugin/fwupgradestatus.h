// What a setup object implements to hear a firmware upload: progress, then
// the outcome, in this slot order. Each plug-in's upload calls it on the
// thread that runs the upload's replies.
#pragma once

class QPDIFWUpgradeStatusCallback
{
public:
    virtual ~QPDIFWUpgradeStatusCallback() = default;
    // Percent, 0 to 100.
    virtual void OnUpgradeProgress(int percent) = 0;
    // The plug-in's status or result code.
    virtual void OnUpgradeResult(int result) = 0;
};
