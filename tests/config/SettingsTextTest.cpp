#include "config/SettingsText.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* text;
    std::optional<std::size_t> unsafe;
};

// Non-ASCII is safe only where the parser reads it as string or comment text.
TEST(FindUnsafeSettingsByte, NonAsciiOnlyInsideStringsAndComments) {
    const std::vector<TextCase> cases{
        {"", std::nullopt},
        {"[GeneralMajor]\nStrippingKey = \"T\"\n", std::nullopt},
        {"a = \"\xc3\xa9\"\n", std::nullopt},
        {"a = '\xc2\xa1'\n", std::nullopt},
        {"# R\xc3\xa9glages\n", std::nullopt},
        {"a = \"x\" # \xc2\xa1\n", std::nullopt},
        {"[\"\xc2\xa1\"]\n", std::nullopt},
        {"a = \"\\\"\xc2\xa1\"\n", std::nullopt},
        {"a = \"\"\"x\n\xc2\xa1\"\"\"\n", std::nullopt},
        {"a = '''x'\xc2\xa1'''\n", std::nullopt},
        {"a = \"\"\"x\\q\xc2\xa1\"\"\"\n", std::nullopt},
        {"a = \"\"\"x\"\"\"\"\n# \xc2\xa1\n", std::nullopt},
        {"[t]\n\xc2\xa1\n", 4},
        {"\xc3\xa9 = \"x\"\n", 0},
        {"a = 1 \xc2\xa1\n", 6},
        {"a = \"x\" \xc2\xa1\n", 8},
        {"a = \"x\n\xc2\xa1\n", 7},
        {"a = \"\"\"x\\  \xc2\xa1\"\"\"\n", 11},
        {"a = \"\"\"x\\\n\n  \xc2\xa1\"\"\"\n", 13},
        {"a = \"\"\"x\"\"\"\"\" \xc2\xa1\n", 14},
        {"a = ''\xc2\xa1\n", 6},
        {"\xef\xbb\xbf[t]\na = \"x\"\n", std::nullopt},
        {"\xef\xbb\xbf\xef\xbb\xbf[t]\n", 3},
        {"[t]\n\xef\xbb\xbf\n", 4},
        // An escape is never a non-ASCII character, in a string of either kind.
        {"a = \"\\\xef\xbb\xae\"\n", 6},
        {"a = \"\"\"\\\\\\\xef\xbb\xae\"\"\"\n", 10},
        {"a = '\\\xc2\xa1'\n", std::nullopt},
        // A quote where no string may begin opens none: the parser reads on past it.
        {"a = 0\"\xef\xbb\xbe\"\n", 6},
        {"a = \"x\"'\xc2\xa1'\n", 8},
        {"a = [\"x\", \"\xc2\xa1\"]\n{ b = \"\xc2\xa1\" }\n", std::nullopt},
        {"\"\xc2\xa1\".b.\"\xc2\xa1\" = 1\n", std::nullopt},
    };
    for (const TextCase& test : cases) {
        EXPECT_EQ(FindUnsafeSettingsByte(test.text), test.unsafe) << test.text;
    }
}

} // namespace
