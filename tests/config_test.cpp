// Unit tests for choosing the language pack and the logo.
#include "config.hpp"

#include <gtest/gtest.h>

namespace {

// The part before the first separator decides, and its first two letters are lower-cased:
// "Russian_Russia.1251" gives "ru". Names too short or not starting with two letters give an empty
// code, as does "POSIX", although it has enough letters.
TEST(config, language_code_of_a_locale_name) {
    struct row {
        std::string_view locale, code;
    };
    const row rows[] = {
        {"ru_RU.UTF-8", "ru"},
        {"ru", "ru"},
        {"RU_ru", "ru"},
        {"en_US@euro", "en"},
        {"de_DE.ISO-8859-1@euro", "de"},
        {"Russian_Russia", "ru"},
        {"Russian_Russia.1251", "ru"},
        {"ru-RU", "ru"},
        {"C", ""},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
        {"r", ""},
        {"./x", ""},  // never a path into lang/
        {"1a_B", ""},
    };
    for (const row& r : rows) EXPECT_EQ(language_code(r.locale), r.code) << r.locale;
}

// The windows flag wins over the system name, so even "Darwin" gives "win". Otherwise the whole
// name must equal "darwin" in any case; everything else, the empty name included, falls back to
// "linux".
TEST(config, logo_key_of_the_running_system) {
    struct row {
        bool windows;
        std::string_view system, key;
    };
    const row rows[] = {
        {false, "Darwin", "mac"},    {false, "darwin", "mac"},    {false, "DARWIN", "mac"},
        {false, "Linux", "linux"},   {false, "FreeBSD", "linux"}, {false, "", "linux"},
        {false, "Darwinx", "linux"}, {true, "windows", "win"},    {true, "Darwin", "win"},
    };
    for (const row& r : rows) EXPECT_EQ(logo_key(r.windows, r.system), r.key) << r.system;
}

}  // namespace
