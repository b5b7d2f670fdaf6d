#include "platform/DesktopApplications.h"

#include <gio/gio.h>

namespace platform
{

void AppInfoRelease::operator()(GAppInfo *app) const
{
    g_object_unref(app);
}

AppInfoPtr defaultApplicationFor(const char *mimeType)
{
    AppInfoPtr app(g_app_info_get_default_for_type(mimeType, FALSE));
    if (!app)
        return nullptr;
    // The recommended applications are those that declare the type itself or
    // that the user associated with it ("set as default" does both), without
    // those of its parent types. A default named in mimeapps.list alone, for
    // an application that does not declare the type, is not among them.
    GList *recommended = g_app_info_get_recommended_for_type(mimeType);
    bool ownType = false;
    for (GList *item = recommended; item && !ownType; item = item->next)
        ownType = g_app_info_equal(app.get(), G_APP_INFO(item->data));
    g_list_free_full(recommended, g_object_unref);
    return ownType ? std::move(app) : nullptr;
}

bool desktopHasApplicationFor(const char *mimeType)
{
    return defaultApplicationFor(mimeType) != nullptr;
}

bool launchApplication(GAppInfo *app, const std::vector<std::string> &files, std::string *error)
{
    GList *list = nullptr;
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        list = g_list_prepend(list, g_file_new_for_path(it->c_str()));
    GError *failure = nullptr;
    const bool started = g_app_info_launch(app, list, nullptr, &failure);
    g_list_free_full(list, g_object_unref);
    if (!started) {
        if (error)
            *error = failure ? failure->message : "unknown reason";
        g_clear_error(&failure);
    }
    return started;
}

std::string applicationName(GAppInfo *app)
{
    const char *name = g_app_info_get_display_name(app);
    return name ? name : "";
}

} // namespace platform
