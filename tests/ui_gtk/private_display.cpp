/*
 * Runs helper programs through one posix_spawnp wrapper and uses it to keep an Xvfb server alive
 * for as long as an object lives. The constructor gives Xvfb the write end of a pipe and reads
 * back the display number the server picked; the destructor terminates the server and reaps it.
 * The free functions share that spawn path: one waits at once for an exit status, the others split
 * starting and ending.
 */
#include "tests/ui_gtk/private_display.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <vector>

extern char** environ;

namespace tvl::ui::testing {

namespace {

// The child inherits our descriptors (the -displayfd pipe among them).
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

PrivateDisplay::PrivateDisplay(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                  "tcp", "-noreset"});
    // Our copy of the write end must go before the read loop. While it stays open, a server that
    // exits without writing a number would leave read waiting instead of returning 0.
    close(fds[1]);
    std::string number;
    char c = 0;
    // Xvfb writes the display number and a newline once it accepts clients.
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    // Reading "7" and a newline gives ":7"; with no digits name_ stays empty, which is what ok()
    // reports as failure.
    if (!number.empty()) {
        name_ = ":" + number;
    }
}

PrivateDisplay::~PrivateDisplay() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

int RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = Spawn(args);
    if (pid <= 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

pid_t StartProgram(const std::vector<std::string>& args) {
    return Spawn(args);
}

void StopProgram(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

unsigned long XidOf(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    return window != nullptr ? gdk_x11_window_get_xid(window) : 0;
}

}  // namespace tvl::ui::testing
