#pragma once

#include "download/DownloadMode.h"

// Identifiers of the dialogs, controls, strings and commands. Tests and
// scripts find the controls by these ids (each control's object name is the
// symbolic name, e.g. "IDC_RETRIEVE_SHOTS").

enum ResourceId : int {
    IDD_ABOUTBOX = 100,
    IDS_ABOUTBOX = 101,
    IDD_MAIN = 102,
    IDR_MAINFRAME = 128,

    IDM_ABOUTBOX = 0x0010,
    IDM_ANALYSIS = 0x0020, // opens the analysis window

    IDOK_EXIT = 1, // "E&xit" carries the dialog's OK id
    IDCANCEL_COMMAND = 2,

    IDC_RECORD_LIST = 1000,
    IDC_RETRIEVE_SHOTS = 1001,
    IDC_DOWNLOAD_BFM = 1002,
    IDC_EXPORT_NOTEPAD = 1003,
    IDC_EXPORT_EXCEL = 1004,
    IDC_COM_PORT = 1005,
    IDC_PROGRESS = 1006,
    IDC_DEBUG_DATA = 1007,
};

// The modes of the download asked for last are the ids of the two buttons.
static_assert(int(MODE_SHOTS) == IDC_RETRIEVE_SHOTS && int(MODE_BFM) == IDC_DOWNLOAD_BFM);

// "DisplayMode" in Quorvel.ini shows the "Debug Data" box only at this value.
constexpr int DEBUG_DISPLAY_MODE = 42;

// System menu command ids below 0xF000 are the program's own; the window
// manager's commands (move, close, ...) use 0xF000 and above.
constexpr unsigned SC_CLOSE_COMMAND = 0xF060;
