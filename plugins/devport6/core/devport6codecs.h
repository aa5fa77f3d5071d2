// The SDK's codec values in the PDI descriptors, shared by the live,
// recorded and export streams.
#pragma once

// Video: 1 H.264, 2 H.265, 4 JPEG; anything else counts as MPEG-4.
inline int Devport6VideoCodec(int sdk)
{
    switch (sdk) {
    case 1: return 3;
    case 2: return 4;
    case 4: return 1;
    default: return 2;
    }
}

// Audio; a value the table lacks leaves the descriptor's 0.
inline int Devport6AudioCodec(int sdk)
{
    switch (sdk) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 1;
    case 8: return 5;
    default: return 0;
    }
}
