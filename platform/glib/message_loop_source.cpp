/*
 * Plugs a MessageLoop into a GLib main context as a custom event source. GLib asks prepare how
 * long it may sleep, check whether the wake descriptor or a timer is ready, and then dispatch
 * takes one message and either runs it or records a quit. A modal window can run the same context
 * in a nested loop through IterateUntil.
 */
#include "platform/glib/message_loop_source.h"

#include <glib.h>

#include <algorithm>
#include <chrono>

namespace tvl::platform::glib {

struct LoopGSource {
    // Must stay the first member: GLib allocates the whole struct and passes back a GSource
    // pointer, which the callbacks cast to this type.
    GSource base;
    MessageLoopSource* owner;
    gpointer wakeTag;
};

// Kept outside the unnamed namespace so that it is the struct MessageLoopSource names as its
// friend.
struct SourceFuncs {
    // Milliseconds until the loop's earliest timer, -1 when none (GLib's "no time-out").
    static gint timeoutMs(MessageLoop& loop) {
        const Clock::TimePoint due = loop.nextTimerDue();
        if (due == Clock::TimePoint::max()) {
            return -1;
        }
        const Clock::TimePoint now = loop.clock().now();
        if (due <= now) {
            return 0;
        }
        // Rounded up, so GLib never wakes just before the timer and spins.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        // The cap keeps the value within gint. A timer five minutes away just makes GLib wake
        // after one minute and ask again.
        return static_cast<gint>(std::min<std::int64_t>(left.count(), 60'000));
    }

    static gboolean prepare(GSource* source, gint* timeout) {
        auto* self = reinterpret_cast<LoopGSource*>(source);
        *timeout = timeoutMs(self->owner->loop_);
        return *timeout == 0 ? TRUE : FALSE;
    }

    static gboolean check(GSource* source) {
        auto* self = reinterpret_cast<LoopGSource*>(source);
        if ((g_source_query_unix_fd(source, self->wakeTag) & G_IO_IN) != 0) {
            return TRUE;
        }
        return timeoutMs(self->owner->loop_) == 0 ? TRUE : FALSE;
    }

    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        auto* self = reinterpret_cast<LoopGSource*>(source);
        MessageLoopSource& owner = *self->owner;
        Message msg;
        // One message per dispatch keeps nested GLib iterations fair to GTK's own sources.
        if (owner.loop_.peekMessage(msg)) {
            if (msg.id == kWmQuit) {
                owner.quitSeen_ = true;
                owner.quitCode_ = static_cast<int>(msg.wParam);
                if (owner.onQuit_) {
                    owner.onQuit_(owner.quitCode_);
                }
            } else {
                owner.loop_.dispatch(msg);
            }
        }
        return G_SOURCE_CONTINUE;
    }
};

namespace {
GSourceFuncs g_funcs = {
    SourceFuncs::prepare, SourceFuncs::check, SourceFuncs::dispatch, nullptr, nullptr, nullptr};
}  // namespace

MessageLoopSource::MessageLoopSource(MessageLoop& loop, GMainContext* context, QuitHandler onQuit)
    : loop_(loop), onQuit_(std::move(onQuit)) {
    source_ = g_source_new(&g_funcs, sizeof(LoopGSource));
    auto* self = reinterpret_cast<LoopGSource*>(source_);
    self->owner = this;
    self->wakeTag = g_source_add_unix_fd(source_, loop.wakeFd(), G_IO_IN);
    // Without this GLib would block the source while one of its handlers runs, and a nested loop
    // would get no messages.
    g_source_set_can_recurse(source_, TRUE);
    g_source_set_name(source_, "tvl-message-loop");
    g_source_attach(source_, context);
}

MessageLoopSource::~MessageLoopSource() {
    // Detaches the source from its context first, so no callback can reach this object through
    // owner after it is gone.
    g_source_destroy(source_);
    g_source_unref(source_);
}

bool IterateUntil(MessageLoopSource& source, GMainContext* context,
                  const std::function<bool()>& done) {
    // done is tested before quit, so a condition already met returns true even after a quit. The
    // quit flag is not reset, so later calls with an unmet condition return false at once.
    while (!done()) {
        if (source.quitSeen()) {
            return false;
        }
        // Blocks until a source is ready, so whatever makes done true has to wake this context.
        g_main_context_iteration(context, TRUE);
    }
    return true;
}

}  // namespace tvl::platform::glib
