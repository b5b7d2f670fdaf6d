#pragma once

#include <ctime>
#include <string>
#include <vector>

// The lines that every report and log of a download begins with. Lines are
// Windows-1252 bytes without line ends; reports and CSV files end lines with
// CR LF (withCrLf), logs with LF.

// The report's title line. It holds 0xA9, the copyright sign in Windows-1252.
inline constexpr const char *kReportTitle = "VESK Browser v1.22 \xA9 Orvane Chronograph Download";

// The three lines that begin shots.txt and bfm.txt: the title, "Generated on
// <weekday>, <month> <day>, <year> at <hh>:<mm>:<ss> <AM|PM>" and an empty line.
std::vector<std::string> reportHeaderLines(const std::tm &localTime);

// The first text of shots.log and bfm.log (both use these words), with its
// LF and the empty line after it.
std::string logAttemptText(const std::tm &localTime);

// Each line followed by CR LF, joined.
std::string withCrLf(const std::vector<std::string> &lines);
