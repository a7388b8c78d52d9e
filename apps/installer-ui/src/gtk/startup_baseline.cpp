// The start-up benchmark's baseline: a bare GTK window and WebKit view that load the built-in page
// as the installer does (data: URL, boot global, ipc channel) and nothing else: no options, no
// checks, no data folder of its own, no host. Libraries: GTK 3 (pkg-config gtk+-3.0), WebKitGTK 4.1
// (pkg-config webkit2gtk-4.1).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "gtk/page_bridge.h"
#include "gtk/test_ready.h"
#include "page_assets.h"

namespace {

void add_start_script(WebKitUserContentManager* manager, const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

std::string boot_script() {
    std::string_view logo = harrow::assets::logo_png();
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(logo.data()), logo.size());
    std::string script = R"(window.__CORVANE_INSTALLER__ = {"version":"1.0.0","installDir":"/tmp/harrow",)"
                         R"("resourceDir":"/tmp/harrow-data","freshInstall":true,"language":"en",)"
                         R"("logoDataUrl":"data:image/png;base64,)";
    script += encoded;
    script += R"(","uninstall":false};)";
    g_free(encoded);
    return script;
}

}  // namespace

int main() {
    if (!gtk_init_check(nullptr, nullptr)) return 2;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    (void)webkit_user_content_manager_register_script_message_handler(manager, harrow::gtk::ipc_channel);
    add_start_script(manager, std::string(harrow::gtk::webview_channel_script));
    add_start_script(manager, boot_script());
    harrow::gtk::TestReadyProbe{}.install(manager, [] { gtk_main_quit(); });

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    gtk_widget_set_size_request(view, 940, 620);
    gtk_container_add(GTK_CONTAINER(window), view);
    const std::string url = harrow::gtk::document_data_url(harrow::assets::installer_html());
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
