/*
 * Reads lines and passwords from standard input, with or without a terminal behind it. StdTerminal
 * supplies the real input, and ReadPassword decides through the Terminal interface whether the
 * argument, a plain line or a hidden prompt provides the password.
 */
#include "client/cli/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace tvl::cli {

namespace {

std::optional<std::string> GetLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // getline removes only the '\n', so input with CRLF line ends would otherwise leave a '\r' at
    // the end of a password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace

bool StdTerminal::interactive() const {
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> StdTerminal::readLine() {
    return GetLine(std::cin);
}

std::optional<std::string> StdTerminal::prompt(std::string_view text, bool echo) {
    // The prompt goes to standard error, which keeps standard output for the command's report.
    std::cerr << text << std::flush;
    termios saved{};
    // tcgetattr fails when standard input is no terminal; then nothing is hidden and `saved` is
    // never written back.
    const bool hide = !echo && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // With ECHO off, the Enter key would not show either; ECHONL still echoes the newline, so
        // later output starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<std::string> line = GetLine(std::cin);
    if (hide) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    return line;
}

std::optional<PasswordEntry> ReadPassword(Terminal& terminal, const std::string& argument,
                                          std::string_view label, bool confirm) {
    if (argument != "-") {
        return PasswordEntry{argument, argument};
    }
    if (!terminal.interactive()) {
        std::optional<std::string> line = terminal.readLine();
        if (!line) {
            return std::nullopt;
        }
        // Without a terminal one line is read even when `confirm` is set, and it fills both
        // fields.
        return PasswordEntry{*line, *line};
    }
    std::optional<std::string> first = terminal.prompt(std::string(label) + ": ", false);
    if (!first) {
        return std::nullopt;
    }
    if (!confirm) {
        return PasswordEntry{*first, *first};
    }
    std::optional<std::string> second = terminal.prompt(std::string(label) + " again: ", false);
    if (!second) {
        return std::nullopt;
    }
    // The two entries are not compared here; a mistyped repeat reaches the caller as value and
    // repeated differing.
    return PasswordEntry{*first, *second};
}

}  // namespace tvl::cli
