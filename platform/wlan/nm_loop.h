// The `nm` back end's private GLib main context. libnm delivers replies, signals and its cache
// updates through the context that was thread-default when the client was made; nothing else
// iterates this one, so the back end iterates it inside each call, with a bounded wait, while it
// holds the context (acquired and pushed as thread-default for the call's duration). Holding the
// context is what makes the libnm objects safe to touch from whichever thread makes the call.
//
// Thread safety: one thread at a time (the back end's mutex); LoopScope must be alive around every
// use of the context or of the libnm objects.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>

namespace tvl::platform::wlan {

class NmLoop {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    NmLoop();
    ~NmLoop();
    NmLoop(const NmLoop&) = delete;
    NmLoop& operator=(const NmLoop&) = delete;

    GMainContext* context() const { return context_; }

    // Dispatches what is ready now, without waiting (bounded, so a flood cannot hold the caller).
    void dispatchPending();
    // Iterates until `done` is true or `deadline` passed; false on time-out.
    bool runUntil(const bool& done, Deadline deadline);

private:
    GMainContext* context_;
};

// Owns the context for the current thread for its lifetime.
class LoopScope {
public:
    explicit LoopScope(NmLoop& loop);
    ~LoopScope();
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;

private:
    GMainContext* context_;
};

// One asynchronous GIO call whose callback may come after its waiter gave up: the callback and
// the waiter share the state, and whichever lets go last frees it. Usage:
//   auto call = AsyncCall::Start();
//   nm_..._async(..., call->cancellable(), AsyncCall::OnReady, call->callbackData());
//   if (call->wait(loop, deadline)) nm_..._finish(..., call->result(), &error);
//   else call->cancel();  // or keep it and look again at a later call
class AsyncCall {
public:
    static std::shared_ptr<AsyncCall> Start();
    ~AsyncCall();

    GCancellable* cancellable() const { return cancellable_; }
    // Hands the callback its own reference to the state; OnReady drops it.
    gpointer callbackData();
    static void OnReady(GObject* source, GAsyncResult* result, gpointer data);

    // Waits for the callback until `deadline`; false on time-out (the call goes on).
    bool wait(NmLoop& loop, NmLoop::Deadline deadline) { return loop.runUntil(done_, deadline); }
    // The callback still comes, with a cancelled error, at a later iteration.
    void cancel() { g_cancellable_cancel(cancellable_); }
    bool done() const { return done_; }
    GAsyncResult* result() const { return result_; }

private:
    AsyncCall();
    std::weak_ptr<AsyncCall> self_;
    GCancellable* cancellable_;
    GAsyncResult* result_ = nullptr;
    bool done_ = false;
};

// Releases a GObject reference at scope exit.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace tvl::platform::wlan
