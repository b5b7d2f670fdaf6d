/*
 * Builds the opening lines of reports and logs from a broken-down local time through cstrftime,
 * and joins lines with CR LF.
 */
#include "download/ReportFormat.h"

#include "download/TextFormat.h"

std::vector<std::string> reportHeaderLines(const std::tm &localTime)
{
    return {kReportTitle, cstrftime("Generated on %A, %B %d, %Y at %I:%M:%S %p", localTime),
            std::string()};
}

std::string logAttemptText(const std::tm &localTime)
{
    return cstrftime("Shot download attempt on %A, %B %d, %Y\n\n", localTime);
}

std::string withCrLf(const std::vector<std::string> &lines)
{
    std::string text;
    // Every line, the last included, ends in CR LF; an empty list gives an empty string.
    for (const std::string &line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}
