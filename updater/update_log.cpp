#include "updater/update_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/codepage.h"
#include "platform/confined_files.h"
#include "updater/file_list.h"

namespace tvl::updater {

void UpdateLog::write(std::string_view message) const {
    std::string line = FormatLocalTime(clock_.unixSeconds()) + " " + std::string(message);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';  // one event, one line, whatever the message carries
        }
    }
    line = platform::Utf8ToAnsi(line) + "\n";
    platform::UniqueFd fd(
        ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) {
        (void)platform::WriteAll(fd.get(), line);
    }
}

}  // namespace tvl::updater
