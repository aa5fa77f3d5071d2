// The render record a stream hands the surface for one decoded packet, and
// the surface's numbers for the plug-in's codec and dewarp codes. The live
// and the search streams draw through it alike.
#pragma once

#include <dizezaruda/dizezaruda.h>
#include <media/streamdata.h>

// The surface's media kind of a plug-in video codec (1 to 4) or audio codec
// (1 to 5); 0 for any other.
int RenderVideoFormat(int codec);
int RenderAudioFormat(int codec);
// The surface's dewarp view of a decoder's fisheye mode; 0 for none.
int RenderFisheyeMode(unsigned int mode);

// Fills the media part of info from the packet and its decode result. The
// view, the time and the fisheye mode are the caller's; info.frame points
// into decoded, which must outlive the render call.
void FillRenderRecord(_MEDIA_INFO_T &info, const _PDISTREAMDATA2 &copy, const _PDIDECODEDATA &decoded);
