#include "FactoryPresets.h"

namespace tarvelpro
{

// "\xc2\xb7" is the middle dot U+00B7 between number and title.
const std::array<FactoryPreset, 31> kFactoryPresets { {
    { "00 \xc2\xb7 Neutral", 0, 0, 3, 5, 0, 3, 5, 1 },
    { "01 \xc2\xb7 Vocal, Lots of Air", 0, 0, 0, 5, 0, 2, 9, 5 },
    { "02 \xc2\xb7 Vocal, Strong Presence", 0, 0, 0, 9.31f, 0, 4, 5, 2 },
    { "03 \xc2\xb7 Vocal, Body and Air", 5, 5, 3, 5, 0, 2, 8.5f, 5 },
    { "04 \xc2\xb7 Vocal, Less Nasal", 0, 0, 0, 1.18f, 0, 2, 5, 2 },
    { "05 \xc2\xb7 Vocal, Softer Sibilance", 0, 0, 0, 5, 0, 2, 2.11f, 2 },
    { "06 \xc2\xb7 Radio Voice", 0, 10, 5, 10, 0, 3, 0.77f, 2 },
    { "07 \xc2\xb7 Kick, Sub", 6.25f, 5.34f, 0, 5, 0, 2, 5, 2 },
    { "08 \xc2\xb7 Kick, Attack", 5.01f, 0, 1, 9.44f, 0, 5, 5, 2 },
    { "09 \xc2\xb7 Snare, Body", 5.15f, 0, 5, 8.09f, 0, 4, 5, 2 },
    { "10 \xc2\xb7 Snare, Crack", 0, 0, 0, 8.64f, 0, 5, 8.32f, 3 },
    { "11 \xc2\xb7 Bass, Growl", 5.4f, 0, 1, 8.41f, 0, 1, 5, 2 },
    { "12 \xc2\xb7 Bass, Defined", 0, 5.24f, 0, 7.81f, 0, 3, 5, 2 },
    { "13 \xc2\xb7 Guitar, Scooped", 0, 0, 0, 0.61f, 4.75f, 2, 7.62f, 3 },
    { "14 \xc2\xb7 Guitar, Forward", 0, 0, 0, 8.58f, 0, 4, 5, 2 },
    { "15 \xc2\xb7 Piano, Warm", 5, 4.92f, 3, 5, 0, 2, 3.21f, 4 },
    { "16 \xc2\xb7 Overheads, Shimmer", 0, 5.34f, 5, 5, 0, 2, 9.5f, 5 },
    { "17 \xc2\xb7 Strings, Silky", 0, 0, 0, 2.07f, 10, 4, 7.6f, 5 },
    { "18 \xc2\xb7 Pad, Wide", 4.42f, 0, 2, 1.59f, 10, 2, 8.06f, 5 },
    { "19 \xc2\xb7 Drum Bus, Punch", 5.01f, 5.17f, 1, 8.14f, 0, 5, 6.55f, 4 },
    { "20 \xc2\xb7 Mix, Big Smile", 10, 6.46f, 0, 0.69f, 10, 2, 8.94f, 5 },
    { "21 \xc2\xb7 Mix, Dense Rock", 3.96f, 0, 1, 8.48f, 0, 3, 7.18f, 3 },
    { "22 \xc2\xb7 Mix, Dark Vintage", 5, 4.79f, 1, 5, 0, 2, 0.93f, 2 },
    { "23 \xc2\xb7 Mix, Bright Modern", 3.84f, 0, 0, 1.32f, 10, 1, 9.41f, 4 },
    { "24 \xc2\xb7 Lo-Fi", 0, 10, 5, 10, 0, 3, 0, 1 },
    { "25 \xc2\xb7 Extreme Telephone", 0, 10, 5, 10, 0, 4, 0, 0 },
    { "26 \xc2\xb7 Megaphone", 0, 10, 4, 9.78f, 0, 3, 0.38f, 3 },
    { "27 \xc2\xb7 Narrow Bump at 760 Hz", 0, 0, 0, 10, 0, 1, 5, 2 },
    { "28 \xc2\xb7 Deep Cut at 1.1 kHz", 0, 0, 0, 0, 0, 2, 5, 2 },
    { "29 \xc2\xb7 Maximum High", 0, 0, 0, 5, 0, 2, 10, 5 },
    { "30 \xc2\xb7 Maximum Sub", 10, 0, 0, 5, 0, 2, 5, 2 },
} };

} // namespace tarvelpro
