// Standard input and the user's terminal: where passwords given as "-" and the payment
// confirmation come from. An interface, so tests feed answers without a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvl::cli {

class Terminal {
public:
    virtual ~Terminal() = default;
    // Standard input is a terminal (someone can answer a prompt).
    virtual bool interactive() const = 0;
    // The next line of standard input without its line end; nothing at its end.
    virtual std::optional<std::string> readLine() = 0;
    // Shows `text` on the terminal (standard error) and reads one line; `echo` false hides the
    // typed characters. Nothing at the end of input.
    virtual std::optional<std::string> prompt(std::string_view text, bool echo) = 0;
};

// The process's standard input and standard error.
class StdTerminal : public Terminal {
public:
    bool interactive() const override;
    std::optional<std::string> readLine() override;
    std::optional<std::string> prompt(std::string_view text, bool echo) override;
};

// A password argument: the text itself, or for "-" a line of standard input or, on a terminal,
// a prompt without echo. `confirm` asks a second time on a terminal (a new password); the
// second entry goes to `repeated` (the first one again when it was not asked).
struct PasswordEntry {
    std::string value;
    std::string repeated;
};
std::optional<PasswordEntry> ReadPassword(Terminal& terminal, const std::string& argument,
                                          std::string_view label, bool confirm);

}  // namespace tvl::cli
