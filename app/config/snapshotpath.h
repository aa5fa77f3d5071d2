// Where the snapshot downloader keeps a camera's latest still picture and
// where the tree and map tool tips look for it: the work directory's
// "images/snapshot" folder, never the program's own.
#pragma once

#include <QString>

class IHubPreferences;

// <preferences' work directory>/images/snapshot/<address>-<channel>.jpg, the file name
// made safe, so a reported address can name no other folder.
QString snapshotFilePath(const IHubPreferences &preferences, const QString &address, int channel);
