#pragma once

// The two kinds of download. Their values are the ids of the window's two
// download buttons, so that a button's id names the download it starts.
enum DownloadMode : int {
    MODE_NONE = 0,
    MODE_SHOTS = 1001, // "&Retrieve Shots"
    MODE_BFM = 1002,   // "&Download BFM"
};
