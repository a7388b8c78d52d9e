/* The start-up benchmark's yardstick: the smallest GTK + WebKitGTK program that loads a page the
 * way the installer does, written on its own. Usage: bare-webkit PAGE BRIDGE_JS BOOT_JS
 * The page goes in as a data: URL; the two scripts run at document start; at document end a probe
 * reports that the page's script has run, and the process ends there. */
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static gchar* slurp(const char* path, gsize* length) {
    gchar* text = NULL;
    if (!g_file_get_contents(path, &text, length, NULL)) _exit(2);
    return text;
}

static void add_script(WebKitUserContentManager* m, const char* source, WebKitUserScriptInjectionTime when) {
    WebKitUserScript* s = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, NULL, NULL);
    webkit_user_content_manager_add_script(m, s);
    webkit_user_script_unref(s);
}

static void on_ready(void) {
    _exit(0);
}

int main(int argc, char** argv) {
    if (argc != 4 || !gtk_init_check(&argc, &argv)) return 2;
    gsize length = 0;
    gchar* page = slurp(argv[1], &length);
    gchar* encoded = g_base64_encode((const guchar*)page, length);
    gchar* url = g_strconcat("data:text/html;charset=utf-8;base64,", encoded, NULL);

    WebKitUserContentManager* m = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(m, "harrowIpc"); /* the bridge's channel */
    webkit_user_content_manager_register_script_message_handler(m, "ready");
    g_signal_connect(m, "script-message-received::ready", G_CALLBACK(on_ready), NULL);
    add_script(m, slurp(argv[2], NULL), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    add_script(m, slurp(argv[3], NULL), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    add_script(m, "if (window.corvaneInstaller) window.webkit.messageHandlers.ready.postMessage('');",
               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 940, 620);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(m);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
