// What ThreadSanitizer leaves unchecked in the GTK programs of a ThreadSanitizer build (linked into
// them only there): the calls that the libraries around the program, built without it, make into
// the sanitizer's interceptors (memcpy, free, strlen, the pthread locks, ...).
//
// Those libraries hand data from one of their threads to another with primitives the sanitizer
// cannot see: WebKit's own locks and parking lot, GLib's futex-based mutexes and conditions,
// atomics. The memory functions they call on such data then all look like races. Their own code
// is never checked in any case; the program's code still is, in full, and so is every call it
// makes itself. event_queue.cpp states the one hand-over through GLib the program relies on.
extern "C" const char* __tsan_default_suppressions() {
    return
        // The web view's UI-side process copies each message of its web process out of the buffer
        // its receiving thread filled. Several messages carry the page's 84 KB data: URL, and each
        // 8-byte word of each copy was a report of its own; checking every one against all those
        // before it kept the UI thread busy for about 45 s before the page's script ran.
        "called_from_lib:libwebkit2gtk-4.1.so.0\n"
        "called_from_lib:libjavascriptcoregtk-4.1.so.0\n"
        // GLib and every library the program loads that calls it, all or none. GLib's lock and
        // free functions end in a jump to pthread's and the C library's, so the sanitizer takes the
        // library that called GLib (or GObject, which ends the same way) for the caller: a lock
        // taken on behalf of a skipped library and released on behalf of one that is not looks
        // released twice. Skipping only some of them, the walks reported that from GTK, GDK,
        // gdk-pixbuf, Pango and ATK in turn, and the sanitizer stopped on a failed internal check
        // when GObject was skipped without GLib. The list is every library of /proc/<pid>/maps,
        // over the end-to-end walks, that imports GLib's functions.
        "called_from_lib:libglib-2.0.so.0\n"
        "called_from_lib:libgobject-2.0.so.0\n"
        "called_from_lib:libgmodule-2.0.so.0\n"
        "called_from_lib:libgio-2.0.so.0\n"
        "called_from_lib:libdconfsettings.so\n"
        "called_from_lib:libgtk-3.so.0\n"
        "called_from_lib:libgdk-3.so.0\n"
        "called_from_lib:libgdk_pixbuf-2.0.so.0\n"
        "called_from_lib:libpango-1.0.so.0\n"
        "called_from_lib:libpangocairo-1.0.so.0\n"
        "called_from_lib:libpangoft2-1.0.so.0\n"
        "called_from_lib:libcairo-gobject.so.2\n"
        "called_from_lib:libharfbuzz.so.0\n"
        "called_from_lib:libatk-1.0.so.0\n"
        "called_from_lib:libatk-bridge-2.0.so.0\n"
        "called_from_lib:libatspi.so.0\n"
        "called_from_lib:libsoup-3.0.so.0\n"
        "called_from_lib:libsecret-1.so.0\n"
        "called_from_lib:libenchant-2.so.2\n"
        "called_from_lib:libmanette-0.2.so.0\n"
        "called_from_lib:libgudev-1.0.so.0\n"
        "called_from_lib:libgstreamer-1.0.so.0\n"
        "called_from_lib:libgstbase-1.0.so.0\n"
        "called_from_lib:libgstapp-1.0.so.0\n"
        "called_from_lib:libgstaudio-1.0.so.0\n"
        "called_from_lib:libgstvideo-1.0.so.0\n"
        "called_from_lib:libgstgl-1.0.so.0\n"
        "called_from_lib:libgstallocators-1.0.so.0\n"
        "called_from_lib:libgstpbutils-1.0.so.0\n"
        "called_from_lib:libgsttag-1.0.so.0\n"
        "called_from_lib:libgstfft-1.0.so.0\n"
        // Not GLib libraries. Pango's font threads hand fontconfig's results to the UI thread
        // through a GLib queue. D-Bus, driven by the accessibility bridge, reported a lock-order
        // inversion between two of its own global locks, both taken at one place inside it: its
        // locks, not the program's, whichever way its calls are counted.
        "called_from_lib:libfontconfig.so.1\n"
        "called_from_lib:libdbus-1.so.3\n";
}
