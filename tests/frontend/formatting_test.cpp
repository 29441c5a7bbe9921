#include "client/frontend/formatting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tvl::frontend {
namespace {

// Dates and times are local: the test fixes the zone so that the expected texts hold anywhere.
class Formatting : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(Formatting, AmountsHaveOneDecimal) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0.0"}, {12.5, "12.5"}, {9.96, "10.0"}, {30, "30.0"}, {-1.25, "-1.2"}};
    for (const auto& c : cases) {
        EXPECT_EQ(OneDecimal(c.value), c.text) << c.value;
    }
}

TEST_F(Formatting, ExpiryIsTheLocalCalendarDay) {
    EXPECT_EQ(ExpiryText(0), "到期时间:1970-01-01");
    EXPECT_EQ(ExpiryText(1767225599), "到期时间:2025-12-31");  // 23:59:59
    EXPECT_EQ(ExpiryText(1767225600), "到期时间:2026-01-01");
}

TEST_F(Formatting, ClockTimeIsHoursMinutesSeconds) {
    EXPECT_EQ(LocalClockTime(0), "00:00:00");
    EXPECT_EQ(LocalClockTime(1767225599), "23:59:59");
    EXPECT_EQ(LocalClockTime(45296), "12:34:56");
}

}  // namespace
}  // namespace tvl::frontend
