// The main window's side of what the decoder tab needs of the decoder
// dialogs: the channel assignment and the decoder's file browser.
#pragma once

// Installed while the main window exists.
void installDecoderDialogsHost(bool on);
