// The folder picker. Libraries: GTK 3 (pkg-config gtk+-3.0).
#include <string>

#include "common/utf.h"
#include "gtk/gtk_platform.h"

namespace harrow::gtk {

std::optional<std::string> GtkPlatform::pick_folder(std::string_view title, const std::optional<OsPath>& start) {
    const std::string title_text(title);
    // GtkFileChooserNative is the desktop's own chooser where a portal offers one, and GTK's
    // dialog otherwise. Running it is modal: a nested loop turns until the user answers.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title_text.c_str(), window_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (chooser == nullptr) return std::nullopt;
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (start) (void)gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());

    std::optional<std::string> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // The name comes back as the file system's bytes; the page gets it as UTF-8.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            chosen = path_to_utf8(OsPath(name));
            g_free(name);
        }
    }
    g_object_unref(chooser);
    return chosen;
}

}  // namespace harrow::gtk
