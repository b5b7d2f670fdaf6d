#pragma once

#include <QString>

#include <ctime>
#include <string>
#include <string_view>

// Text as the report, log and CSV files hold it.
//
// Numbers and dates are always formatted in the "C" locale, whatever locale
// the process runs in: the desktop's locale (set by QApplication) would turn
// 301.2 into "301,2" and Tuesday into "Dienstag", and spreadsheets and users
// of other machines read these files. The calling thread's locale is switched
// only for the duration of one call.
//
// The files are single-byte text in Windows-1252, the code page the unit's
// users have always had them in (the report's title holds 0xA9, the copyright
// sign).

// printf-style formatting in the "C" locale.
std::string cformat(const char *format, ...) __attribute__((format(printf, 1, 2)));

// strftime-style formatting in the "C" locale (English day and month names).
std::string cstrftime(const char *format, const std::tm &time);

// Windows-1252 bytes to text. Every byte maps to one character; the five
// bytes the code page leaves unassigned map to the control characters of the
// same value, so nothing is lost.
QString fromCp1252(std::string_view bytes);

// Text to Windows-1252 bytes; every character the code page cannot hold
// becomes one '?'.
std::string toCp1252(const QString &text);
