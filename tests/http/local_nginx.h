// A private nginx on loopback for interop tests and benchmarks: a temporary prefix folder holds
// the configuration, the served files, the pid and log files and nginx's temp folders; nginx
// runs in the foreground as our child on a free 127.0.0.1 port and is stopped (and the folder
// removed) on destruction. Nothing is written outside the temporary folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tvl::test {

class LocalNginx {
public:
    // The nginx executable ($TVL_NGINX, else /usr/sbin/nginx); empty when there is none.
    static std::string Executable();

    // `files`: paths under the document root and their contents. `serverConfig`: directives
    // added inside the server block (locations and the like). Null when nginx is missing or
    // does not come up.
    static std::unique_ptr<LocalNginx> Start(const std::map<std::string, std::string>& files,
                                             const std::string& serverConfig);
    ~LocalNginx();
    LocalNginx(const LocalNginx&) = delete;
    LocalNginx& operator=(const LocalNginx&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path) const;
    const std::string& folder() const { return folder_; }

private:
    LocalNginx() = default;
    bool launch(const std::string& executable, const std::string& serverConfig);

    std::string folder_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tvl::test
