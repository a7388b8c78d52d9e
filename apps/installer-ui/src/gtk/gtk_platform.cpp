// The GTK window shell: window, placement, loop and the web view's lifetime. Libraries: GTK 3
// (pkg-config gtk+-3.0), WebKitGTK 4.1 (pkg-config webkit2gtk-4.1), GLib.
#include "gtk/gtk_platform.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <utility>

#include "gtk/data_folder.h"
#include "gtk/engine_processes.h"
#include "host/centre.h"

namespace harrow::gtk {

namespace {

constexpr const char* window_title = "Harrow Launcher";

// After the web process has given up for good, the close request is repeated until it is
// honoured: it is ignored while a run is going on, and the run's end must still close the window.
constexpr guint gave_up_retry_seconds = 1;

// How long the end of the program waits for the web engine's processes before it removes the
// start's data folder: they normally end within about 0.2 s of the view, even on a busy machine.
constexpr std::chrono::milliseconds web_engine_exit_wait{1000};

std::string no_display_text() {
    const char* display = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        return "no display to open the window on (DISPLAY is not set)";
    }
    return std::string("cannot open display '") + (display != nullptr && *display != '\0' ? display : wayland) + "'";
}

GdkMonitor* monitor_of(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native) : nullptr;
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

}  // namespace

GtkPlatform::GtkPlatform(TestReadyProbe probe) : readyProbe_(std::move(probe)) {}

GtkPlatform::~GtkPlatform() {
    if (closeRetry_ != 0) g_source_remove(closeRetry_);
    if (gaveUp_ != 0) g_source_remove(gaveUp_);
    if (gaveUpRetry_ != 0) g_source_remove(gaveUpRetry_);
    webView_.reset();
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    if (loop_ != nullptr) g_main_loop_unref(loop_);
    if (!dataFolder_.empty()) {
        // The web engine's processes write into the folder until they end; they end on their own
        // once the view is gone. A folder that cannot be removed now is swept by a later start.
        wait_for_web_engine_processes(web_engine_exit_wait);
        remove_folder_tree(dataFolder_);
        remove_empty_web_data_parents(dataFolder_);
    }
}

Result<void> GtkPlatform::create_window() {
    if (!gtk_init_check(nullptr, nullptr)) return fail(no_display_text());
    // The page is dark; the system-drawn parts (the folder picker, scroll bars) follow it.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (widget == nullptr) return fail("GTK could not create a top-level window");
    window_ = GTK_WINDOW(widget);
    gtk_window_set_title(window_, window_title);
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_resizable(window_, FALSE);
    gtk_window_set_default_size(window_, window_width, window_height);
    GdkGeometry size{};
    size.min_width = size.max_width = window_width;
    size.min_height = size.max_height = window_height;
    gtk_window_set_geometry_hints(window_, nullptr, &size, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete_event), this);

    loop_ = g_main_loop_new(nullptr, FALSE);
    return {};
}

void GtkPlatform::centre_window() {
    // Realised (not shown) so that GDK can tell which monitor will hold it.
    gtk_widget_realize(GTK_WIDGET(window_));
    double width = 0;
    double height = 0;
    double scale = 1;
    int origin_x = 0;
    int origin_y = 0;
    if (GdkMonitor* monitor = monitor_of(window_)) {
        // GDK gives the rectangle in logical pixels and an integer scale; the physical size is
        // their product, as the formula expects.
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        int factor = gdk_monitor_get_scale_factor(monitor);
        scale = factor > 0 ? factor : 1;
        width = area.width * scale;
        height = area.height * scale;
        origin_x = area.x;
        origin_y = area.y;
    }
    LogicalPoint offset = centre_offset(width, height, scale);
    // Offsets count from the monitor's own corner, so a window that opens on a second monitor is
    // centred there too. GTK takes logical pixels and converts them itself.
    gtk_window_move(window_, origin_x + static_cast<int>(std::lround(offset.x)),
                    origin_y + static_cast<int>(std::lround(offset.y)));
}

OsPath GtkPlatform::web_data_base() {
    return choose_web_data_base(g_getenv("XDG_DATA_HOME"), g_getenv("HOME"), OsPath(g_get_tmp_dir()));
}

Result<void> GtkPlatform::create_web_view(const WebViewSetup& setup) {
    // Folders of earlier starts that ended without removing theirs (a crash, a kill) go now; this
    // start's own folder goes when the program ends.
    dataFolder_ = setup.dataFolder;
    sweep_stale_web_data_folders(setup.dataFolder.parent_path(), static_cast<unsigned long>(getpid()));

    WebView::Hooks hooks;
    hooks.readyProbe = readyProbe_;
    hooks.onGaveUp = [this] {
        // Inside the view's own signal: closing from here would free the view under the handler
        // that is still running, so the close request waits for the loop's next turn.
        if (gaveUp_ == 0 && gaveUpRetry_ == 0) gaveUp_ = g_idle_add(on_gave_up, this);
    };
    auto view = WebView::create(window_, setup, std::move(hooks));
    if (!view) return fail(view.error());
    webView_ = std::move(*view);
    return {};
}

void GtkPlatform::release_window() {
    webView_.reset();
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
}

void GtkPlatform::show_window() {
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
}

int GtkPlatform::run_loop(const std::function<void(AppEvent)>& on_event,
                          const std::function<void()>& on_close_request) {
    onCloseRequest_ = on_close_request;
    queue_->start(on_event);
    if (!ending_) g_main_loop_run(loop_);
    onCloseRequest_ = nullptr;
    return exitCode_;
}

void GtkPlatform::minimize() {
    gtk_window_iconify(window_);
}

void GtkPlatform::begin_drag() {
    // The page asks on a mouse press; the window manager's move follows the pointer from where it
    // is now.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
}

void GtkPlatform::evaluate_script(std::string_view script) {
    if (webView_) webView_->evaluate_script(script);
}

void GtkPlatform::release_web_view() {
    webView_.reset();
}

void GtkPlatform::exit_loop(int code) {
    if (ending_) return;
    ending_ = true;
    exitCode_ = code;
    queue_->stop();
    if (loop_ != nullptr && g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
}

std::shared_ptr<EventSender> GtkPlatform::sender() {
    return queue_;
}

gboolean GtkPlatform::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkPlatform*>(data)->close_request();
    return TRUE;  // the host decides; GTK never destroys the window by itself
}

void GtkPlatform::close_request() {
    if (ending_ || !onCloseRequest_) return;
    // A request that arrives inside the folder picker's nested loop waits for the event that
    // opened the picker to finish, like every other event.
    if (queue_->dispatching()) {
        if (closeRetry_ == 0) closeRetry_ = g_timeout_add(50, on_retry_close_request, this);
        return;
    }
    onCloseRequest_();
}

gboolean GtkPlatform::on_retry_close_request(gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    self->closeRetry_ = 0;
    self->close_request();
    return G_SOURCE_REMOVE;
}

gboolean GtkPlatform::on_gave_up(gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    self->gaveUp_ = 0;
    self->close_request();
    if (!self->ending_ && self->gaveUpRetry_ == 0) {
        self->gaveUpRetry_ = g_timeout_add_seconds(gave_up_retry_seconds, on_gave_up_retry, self);
    }
    return G_SOURCE_REMOVE;
}

gboolean GtkPlatform::on_gave_up_retry(gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    if (self->ending_) {
        self->gaveUpRetry_ = 0;
        return G_SOURCE_REMOVE;
    }
    self->close_request();
    return G_SOURCE_CONTINUE;
}

}  // namespace harrow::gtk
