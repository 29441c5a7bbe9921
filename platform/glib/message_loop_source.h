// Drives a platform MessageLoop from a GLib main context, so one loop serves the display toolkit
// and our window messages. Loop thread only: attach on the thread that owns the MessageLoop.
#pragma once

#include "platform/message_queue.h"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace tvl::platform::glib {

// While attached, the context dispatches every message of `loop` (watching its wake fd, waking
// for its timers) one message per dispatch. The source may recurse, so a handler that runs a
// nested loop (g_main_context_iteration until a condition) keeps receiving messages.
// A quit message taken from the loop is handed to `onQuit` (with its code) instead of being
// dispatched; without one it stops the default GLib main loop nowhere and is simply dropped.
class MessageLoopSource {
public:
    using QuitHandler = std::function<void(int code)>;
    MessageLoopSource(MessageLoop& loop, GMainContext* context, QuitHandler onQuit);
    ~MessageLoopSource();
    MessageLoopSource(const MessageLoopSource&) = delete;
    MessageLoopSource& operator=(const MessageLoopSource&) = delete;

    MessageLoop& loop() const { return loop_; }
    // Whether a quit message has been taken (and its code).
    bool quitSeen() const { return quitSeen_; }
    int quitCode() const { return quitCode_; }

private:
    friend struct SourceFuncs;
    MessageLoop& loop_;
    QuitHandler onQuit_;
    GSource* source_ = nullptr;
    bool quitSeen_ = false;
    int quitCode_ = 0;
};

// Runs `context` until `done()` is true or a quit message was seen by `source`; the nested loop of
// a modal window. Returns false when it ended on quit.
bool IterateUntil(MessageLoopSource& source, GMainContext* context,
                  const std::function<bool()>& done);

}  // namespace tvl::platform::glib
