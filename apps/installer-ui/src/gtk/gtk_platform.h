#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "gtk/event_queue.h"
#include "gtk/web_view.h"
#include "host/shell.h"

namespace harrow::gtk {

// The Linux window shell: one undecorated 940 x 620 GTK window filled by a WebKit web view, run
// by the GLib main loop. UI thread only, but for the sender it hands out.
class GtkPlatform final : public Platform {
public:
    // `probe`: the test-only start-up probes the web view installs (none by default).
    explicit GtkPlatform(TestReadyProbe probe = {});
    ~GtkPlatform() override;
    GtkPlatform(const GtkPlatform&) = delete;
    GtkPlatform& operator=(const GtkPlatform&) = delete;

    // Shell
    void minimize() override;
    void begin_drag() override;
    std::optional<std::string> pick_folder(std::string_view title, const std::optional<OsPath>& start) override;
    void evaluate_script(std::string_view script) override;
    void release_web_view() override;
    void exit_loop(int code) override;
    std::shared_ptr<EventSender> sender() override;

    // Platform
    Result<void> create_window() override;
    void centre_window() override;
    OsPath web_data_base() override;
    Result<void> create_web_view(const WebViewSetup& setup) override;
    void release_window() override;
    void show_window() override;
    int run_loop(const std::function<void(AppEvent)>& on_event, const std::function<void()>& on_close_request) override;

private:
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_retry_close_request(gpointer self);
    static gboolean on_gave_up(gpointer self);
    static gboolean on_gave_up_retry(gpointer self);
    void close_request();

    std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>();
    GtkWindow* window_ = nullptr;
    std::unique_ptr<WebView> webView_;
    GMainLoop* loop_ = nullptr;
    std::function<void()> onCloseRequest_;
    bool ending_ = false;
    int exitCode_ = 0;
    guint closeRetry_ = 0;
    guint gaveUp_ = 0;
    guint gaveUpRetry_ = 0;
    OsPath dataFolder_;  // this start's web data folder, removed at the end
    TestReadyProbe readyProbe_;
};

}  // namespace harrow::gtk
