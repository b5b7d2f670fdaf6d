#pragma once

// The desktop's applications for file types, found through GIO, which follows
// the freedesktop rules: mimeapps.list defaults, then the applications that
// declare the type.

#include <memory>
#include <string>
#include <vector>

typedef struct _GAppInfo GAppInfo;

namespace platform
{

struct AppInfoRelease {
    void operator()(GAppInfo *app) const;
};
using AppInfoPtr = std::unique_ptr<GAppInfo, AppInfoRelease>;

// The desktop's default application for files of this MIME type; null when
// there is none. An application counts only when it is registered for the
// type itself: GIO would otherwise offer the text editor for "text/csv",
// because CSV is a kind of plain text, where a spreadsheet is wanted.
AppInfoPtr defaultApplicationFor(const char *mimeType);

bool desktopHasApplicationFor(const char *mimeType);

// Starts the application on the files (absolute paths), each handed over as
// an argument of its own, never through a shell; no files starts it empty.
// Returns once it is started; on failure false and, if asked, GIO's reason.
bool launchApplication(GAppInfo *app, const std::vector<std::string> &files,
                       std::string *error = nullptr);

// The application's name as the desktop shows it.
std::string applicationName(GAppInfo *app);

} // namespace platform
