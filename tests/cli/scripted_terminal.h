// A terminal for tests: says whether it is interactive, answers reads and prompts from a list of
// lines, and records the prompts it showed.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/cli/terminal.h"

namespace tvl::test {

class ScriptedTerminal : public cli::Terminal {
public:
    bool tty = false;
    std::deque<std::string> lines;
    std::vector<std::pair<std::string, bool>> prompts;  // text, echo

    bool interactive() const override { return tty; }
    std::optional<std::string> readLine() override { return next(); }
    std::optional<std::string> prompt(std::string_view text, bool echo) override {
        prompts.emplace_back(std::string(text), echo);
        return next();
    }

private:
    std::optional<std::string> next() {
        if (lines.empty()) {
            return std::nullopt;
        }
        std::string line = std::move(lines.front());
        lines.pop_front();
        return line;
    }
};

}  // namespace tvl::test
