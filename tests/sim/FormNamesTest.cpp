/*
 * Checks the translation between form IDs as the console writes them and readable names in braces.
 * Expanding turns {Guard} into hexadecimal and {Guard:dec} into decimal, and naming goes the other
 * way; both work from the same name table and must undo each other. The rewrite applies either of
 * the two to a whole TOML file, given as raw text together with its parsed table, and must leave
 * the rest of the bytes alone.
 */
#include "FormNames.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// In decimal, Guard is 1048577 and Outfit_Guard is 2097153, the numbers the cases below use. One
// name is contained in another, so a lookup has to match the whole name.
const sim::FormNameTable kNames{
    {"Guard", 0x100001}, {"Outfit_Guard", 0x200001}, {"Dummy_Normal_Clothes", 0x90002c}};

TEST(FormNames, ExpandWritesEachNameAsTheConsoleWritesIt) {
    struct Case {
        const char* text;
        std::optional<std::string> expanded; // none: refused
    };
    // Doubled braces stand for literal ones, so "}}{{" becomes "}{". A lone brace, an empty or
    // unknown name and a suffix other than dec are refused instead of being passed through.
    const std::vector<Case> cases{
        {"{Guard}.EquipItem {Dummy_Normal_Clothes}", "0x100001.EquipItem 0x90002c"},
        {R"(cgf "zzQuorvane.DropObject2" "{Guard:dec}" "{Outfit_Guard:dec}")",
         R"(cgf "zzQuorvane.DropObject2" "1048577" "2097153")"},
        {"Guard({Guard}) {{literal}} }}{{", "Guard(0x100001) {literal} }{"},
        {"no names at all", "no names at all"},
        {"{Nobody}", std::nullopt},
        {"{Guard:hex}", std::nullopt},
        {"a { b", std::nullopt},
        {"a } b", std::nullopt},
        {"{}", std::nullopt},
        {"{Guard", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.expanded) {
            EXPECT_EQ(sim::ExpandFormNames(c.text, kNames), *c.expanded) << c.text;
        } else {
            EXPECT_THROW(sim::ExpandFormNames(c.text, kNames), sim::FormNameError) << c.text;
        }
    }
}

// Naming replaces only whole IDs written as the console writes them, and expanding gives the text back.
TEST(FormNames, NamingIsUndoneByExpanding) {
    struct Case {
        const char* text;
        const char* named;
    };
    // In the third row nothing may be named: 0x100001a and 10485770 merely begin with a known ID,
    // x1048577 has a letter in front, and 0X100001 and 0x0100001 are not the console's spelling.
    // Literal braces are doubled so that expanding can restore them.
    const std::vector<Case> cases{
        {"0x100001.EquipItem 0x90002c", "{Guard}.EquipItem {Dummy_Normal_Clothes}"},
        {R"("1048577" "2097153" 1048577)", R"("{Guard:dec}" "{Outfit_Guard:dec}" {Guard:dec})"},
        {"0x100001a 10485770 x1048577 0X100001 0x0100001", "0x100001a 10485770 x1048577 0X100001 0x0100001"},
        {"Guard(0x100001) {} 0x14 20", "Guard({Guard}) {{}} 0x14 20"},
        {"\"0026319b\" 0x300000", "\"0026319b\" 0x300000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::NameFormIDs(c.text, kNames), c.named) << c.text;
        EXPECT_EQ(sim::ExpandFormNames(c.named, kNames), c.text) << c.named;
    }
}

// Only the texts that may name forms are touched; every other byte of the file stays.
TEST(FormNames, RewriteTouchesOnlyConsoleAndLogTexts) {
    // The same ID stands both in texts to rewrite and in a comment, form_id and item, which must
    // stay. The two-byte character before an ID shows up an offset counted in characters, which
    // would be one byte short there.
    const std::string file =
        "# 0x100001 in a comment\n"
        "[[character]]\nid = \"Guard\"\nform_id = 0x100001\n"
        "[[step]]\nframe = 1\ndo = \"console\"\nline = '0x100001.EquipItem 0x100001'\n"
        "[expect]\n"
        "console_contains = [\n  \"0x100001.UnequipItem 0x100001\", # \xc3\xa9\n  '\xc3\xa9 0x100001',\n]\n"
        "console_count = [{ line = '1048577', count = 1 }]\n"
        "log_contains = ['''Guard(0x100001)''']\n"
        "items = [{ ref = \"Guard\", item = \"0x100001\" }]\n";
    const toml::table root = toml::parse(file);
    const std::string named = sim::RewriteNamedTexts(file, root, &sim::NameFormIDs);
    EXPECT_EQ(
        named,
        "# 0x100001 in a comment\n"
        "[[character]]\nid = \"Guard\"\nform_id = 0x100001\n"
        "[[step]]\nframe = 1\ndo = \"console\"\nline = '{Guard}.EquipItem {Guard}'\n"
        "[expect]\n"
        "console_contains = [\n  \"{Guard}.UnequipItem {Guard}\", # \xc3\xa9\n  '\xc3\xa9 {Guard}',\n]\n"
        "console_count = [{ line = '{Guard:dec}', count = 1 }]\n"
        "log_contains = ['''Guard({Guard})''']\n"
        "items = [{ ref = \"Guard\", item = \"0x100001\" }]\n");
    // The renamed text is parsed afresh because lengths have changed: {Guard} has 7 bytes where
    // 0x100001 has 8, so positions from the first parse would no longer fit.
    EXPECT_EQ(sim::RewriteNamedTexts(named, toml::parse(named), &sim::ExpandFormNames), file);
}

} // namespace
