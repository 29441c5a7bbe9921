// TVLupd [first]: checks for an update, downloads it into the per-user staging folder and, with
// "first" as its argument, asks to install it and hands it to TVLrpc (docs/updater.md).
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/file_lock.h"
#include "platform/log.h"
#include "platform/message_queue.h"
#include "updater/prompt/update_hint_frm.h"
#include "updater/prompt/updater_app.h"
#include "updater/update_run.h"

#ifdef TVL_UPDATER_GTK
#include <gtk/gtk.h>

#include "controls/forms/gtk/gtk_display.h"
#else
#include "controls/forms/headless_display.h"
#endif

namespace {

#ifdef TVL_UPDATER_GTK
// TVLUPD_SCREENSHOT=FILE (tests): once the prompt is drawn, it is saved as FILE and
// "prompt-shown FILE" goes to stdout; the prompt stays for the test to answer.
struct Shot {
    tvl::controls::forms::Form* form = nullptr;
    std::string file;
    bool pending = false;

    static gboolean Idle(gpointer data) {
        auto* self = static_cast<Shot*>(data);
        GdkWindow* w = gtk_widget_get_window(
            GTK_WIDGET(tvl::controls::forms::GtkDisplay::NativeWindow(*self->form)));
        gdk_display_sync(gdk_window_get_display(w));
        GdkPixbuf* shot =
            gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
        if (shot != nullptr) {
            gdk_pixbuf_save(shot, self->file.c_str(), "png", nullptr, nullptr);
            g_object_unref(shot);
        }
        std::cout << "prompt-shown " << self->file << std::endl;
        return G_SOURCE_REMOVE;
    }
};
#endif

constexpr const char* kUsage =
    "Usage: TVLupd [first | --help | --version]\n"
    "Asks the update service for a newer TavrinWiFi助手, downloads the changed files into the\n"
    "per-user folder and, with \"first\" (as the client starts it), offers to install them.\n"
    "Exit status: 0 (also when another TVLupd is running or nothing could be checked).\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace tvl;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "TVLupd " << TVL_VERSION << "\n";
        return 0;
    }
    const bool first = argc > 1 && std::strcmp(argv[1], "first") == 0;
    std::optional<platform::FileLock> lock =
        platform::FileLock::TryAcquire(platform::UserLockPath(updater::kLockName));
    if (!lock) {
        platform::DebugLog("TavrinWiFi升级程序已经运行");
        return 0;
    }
    platform::MessageLoop loop;
#ifdef TVL_UPDATER_GTK
    const bool usable = gtk_init_check(nullptr, nullptr);
    controls::forms::GtkDisplay display(loop);
#else
    const bool usable = false;
    controls::forms::HeadlessDisplay display(loop);
#endif
    display.setApplicationTitle(std::string(updater::kHintTitle));
    updater::PromptShown onShown;
#ifdef TVL_UPDATER_GTK
    Shot shot;
    if (const char* file = std::getenv("TVLUPD_SCREENSHOT"); file != nullptr && *file) {
        shot.file = file;
        onShown = [&shot](controls::forms::Form& form) {
            shot.form = &form;
            controls::forms::GtkDisplay::SetAfterDraw(form, [&shot] {
                if (!shot.pending) {
                    shot.pending = true;
                    g_idle_add_full(G_PRIORITY_LOW, &Shot::Idle, &shot, nullptr);
                }
            });
        };
    }
#endif
    updater::RunUpdaterApp(display, usable, updater::CurrentUpdateConfig(first), {}, onShown);
    return 0;
}
