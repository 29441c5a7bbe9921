#include "controls/resources.h"

#include <map>
#include <string>

namespace tvl::controls {
namespace {

std::map<std::string, std::span<const std::uint8_t>, std::less<>>& Table() {
    static std::map<std::string, std::span<const std::uint8_t>, std::less<>> table;
    return table;
}

}  // namespace

void RegisterResource(std::string_view name, std::span<const std::uint8_t> data) {
    Table()[std::string(name)] = data;
}

std::span<const std::uint8_t> FindResource(std::string_view name) {
    const auto& table = Table();
    const auto it = table.find(name);
    return it == table.end() ? std::span<const std::uint8_t>{} : it->second;
}

}  // namespace tvl::controls
