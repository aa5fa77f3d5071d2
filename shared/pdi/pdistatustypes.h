// The StatusType of a channel-status item ("StatusItem" of the channel-status
// reply): what its Value tells of the channel. Plug-ins write them, the
// session applies them to the device records.
#pragma once

enum PDI_CHANNEL_STATUS_TYPE : int {
    PDI_STATUS_CONNECTION = 0x1,         // 1 connected, 2 not connected, others unknown
    PDI_STATUS_SPARE_NUMBER = 0x2,       // a number the host keeps no field for
    PDI_STATUS_FISHEYE = 0x10,           // the camera is a fisheye
    PDI_STATUS_LENS_CODE = 0x20,         // the fisheye lens code
    PDI_STATUS_LENS_MODEL = 0x40,        // the fisheye lens model text
    PDI_STATUS_RECORDING1 = 0x10000,     // recording flags
    PDI_STATUS_RECORDING2 = 0x20000,
    PDI_STATUS_PTZ = 0x40000,            // the camera has PTZ
    PDI_STATUS_SIZE_A = 0x80000,         // the status record's two size values
    PDI_STATUS_SIZE_B = 0x100000,
    PDI_STATUS_FRAME_RATE = 0x200000,
    PDI_STATUS_BIT_RATE = 0x400000,
    PDI_STATUS_CODEC = 0x800000,         // codec text
    PDI_STATUS_RESOLUTION = 0x1000000,   // resolution text
    PDI_STATUS_THIRD_TEXT = 0x2000000,   // the status record's third text
    PDI_STATUS_SPARE_TEXT = 0x4000000,   // a text the host keeps no field for
    PDI_STATUS_FIRMWARE = 0x8000000,     // the device's firmware text
    PDI_STATUS_VA_SUPPORT = 0x10000000,  // the channel's video-analytics support value
    PDI_STATUS_VA_OPTIONS = 0x20000000,  // the video-analytics options text
};
