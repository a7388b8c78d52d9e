// The page document's URL and the page-to-host channel. Libraries: GLib (pkg-config glib-2.0).
#include "gtk/page_bridge.h"

#include <glib.h>

namespace harrow::gtk {

std::string document_data_url(std::string_view document) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(document.data()), document.size());
    std::string url = "data:text/html;charset=utf-8;base64,";
    url += encoded;
    g_free(encoded);
    return url;
}

}  // namespace harrow::gtk
