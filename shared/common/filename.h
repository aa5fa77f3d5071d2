// File names built from text a device reported or a user typed: the text
// may name no other folder once it is joined to one.
#pragma once

#include <QString>

// text with every path separator, control character and ".." run replaced
// by "_", so that folder + "/" + result stays a file in folder.
QString SafeFileName(const QString &text);
