#include "platform/wlan/nm_loop.h"

namespace tvl::platform::wlan {

NmLoop::NmLoop() : context_(g_main_context_new()) {}

NmLoop::~NmLoop() {
    g_main_context_unref(context_);
}

void NmLoop::dispatchPending() {
    for (int i = 0; i < 1000 && g_main_context_iteration(context_, FALSE); ++i) {
    }
}

bool NmLoop::runUntil(const bool& done, Deadline deadline) {
    while (!done) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            dispatchPending();
            return done;
        }
        // A timer of our own bounds the blocking iteration; it only has to wake the poll.
        GSource* timer = g_timeout_source_new(static_cast<guint>(left.count()));
        g_source_set_callback(
            timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, context_);
        g_main_context_iteration(context_, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    return true;
}

LoopScope::LoopScope(NmLoop& loop) : context_(loop.context()) {
    g_main_context_acquire(context_);
    g_main_context_push_thread_default(context_);
}

LoopScope::~LoopScope() {
    g_main_context_pop_thread_default(context_);
    g_main_context_release(context_);
}

AsyncCall::AsyncCall() : cancellable_(g_cancellable_new()) {}

AsyncCall::~AsyncCall() {
    if (result_)
        g_object_unref(result_);
    g_object_unref(cancellable_);
}

std::shared_ptr<AsyncCall> AsyncCall::Start() {
    std::shared_ptr<AsyncCall> call(new AsyncCall());
    call->self_ = call;
    return call;
}

gpointer AsyncCall::callbackData() {
    return new std::shared_ptr<AsyncCall>(self_.lock());
}

void AsyncCall::OnReady(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<AsyncCall>> holder(
        static_cast<std::shared_ptr<AsyncCall>*>(data));
    AsyncCall& call = **holder;
    call.result_ = G_ASYNC_RESULT(g_object_ref(result));
    call.done_ = true;
}

}  // namespace tvl::platform::wlan
