// A private X server for display tests: Xvfb on a display number it picks itself (-displayfd),
// 1280x800x24 unless asked otherwise, ended with the object. The test binary sets DISPLAY before
// gtk_init.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace tvl::ui::testing {

class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& screen = "1280x800x24");
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N"

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Runs a program with arguments and waits for it; its exit status (-1 when it could not run).
int RunProgram(const std::vector<std::string>& argv);

// Starts a program that runs beside the test (a compositor); its process id, -1 on failure.
pid_t StartProgram(const std::vector<std::string>& argv);
// Ends a program StartProgram started and waits for it.
void StopProgram(pid_t pid);

// The X window of a realised widget's toplevel (xdotool's window ids).
unsigned long XidOf(GtkWidget* widget);

}  // namespace tvl::ui::testing
