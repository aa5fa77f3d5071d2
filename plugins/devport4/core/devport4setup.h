// Devport4's setup object: ONVIF cameras are set up in their own web pages,
// so every operation answers at once with its refusal.
#pragma once

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

namespace devport4 {

class CPDISetup : public CPDIRefusingSetup {};

} // namespace devport4
