/*
 * Tests the image registry: XML text becomes owned entries, which are then looked up by id, and an
 * entry's path is read as a resource number or as a file below a given folder. Lookups work on a
 * plain pointer list that View builds from the owners, so the owners must outlive it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ImageRegistry.h"

namespace {

skin::ImageEntries View(const std::vector<std::unique_ptr<skin::ImageEntry>>& owned) {
    skin::ImageEntries v;
    for (const auto& e : owned) v.push_back(e.get());
    return v;
}

TEST(ImageRegistry, EveryChildIsAnEntryWhateverItsName) {
    const char xml[] =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<MyImage>\r\n"
        "<image id=\"IDB_GBK\" path=\"149\"/>\r"
        "<picture id=\"X\" path=\"./icons/a.png\"/>\n<!-- c -->"
        "<image id=\"IDB_GBK\" path=\"150\"/><image path=\"7\"/></MyImage>";
    std::vector<std::unique_ptr<skin::ImageEntry>> owned;
    ASSERT_TRUE(skin::ParseImageRegistry(xml, std::strlen(xml), owned));
    // The picture element counts like the image ones and the XML comment does not, which makes
    // four; the last has no id attribute and gets an empty id.
    ASSERT_EQ(owned.size(), 4u);
    EXPECT_EQ(owned[1]->id, "X");
    EXPECT_EQ(owned[3]->id, "");
    EXPECT_EQ(owned[3]->path, "7");
    const auto entries = View(owned);
    EXPECT_EQ(skin::FindImageEntry(entries, "IDB_GBK")->path, "149");
    EXPECT_EQ(skin::FindLastImageEntry(entries, "IDB_GBK")->path, "150");
    EXPECT_EQ(skin::FindImageEntry(entries, "idb_gbk"), nullptr);
    EXPECT_EQ(skin::FindLastImageEntry(entries, "nothing"), nullptr);
}

TEST(ImageRegistry, BuffersThatDoNotParseGiveNoEntries) {
    const std::string bad[] = {"", "<a><b></a>", "just text", std::string("<a/>", 2)};
    for (const auto& text : bad) {
        std::vector<std::unique_ptr<skin::ImageEntry>> owned;
        // A leftover entry shows that a failed parse also empties the vector. The fourth input is
        // cut to its first two bytes.
        owned.push_back(std::make_unique<skin::ImageEntry>());
        EXPECT_FALSE(skin::ParseImageRegistry(text.data(), text.size(), owned)) << text;
        EXPECT_TRUE(owned.empty());
    }
}

TEST(ImageRegistry, PathForms) {
    struct Case { const char* path; int number; };
    const Case numbers[] = {{"149", 149}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"./x.png", 0}};
    for (const auto& c : numbers) EXPECT_EQ(skin::ResourceNumber(c.path), c.number) << c.path;
    EXPECT_EQ(skin::ExecutableRelativePath("C:\\app", "./icons/a.png"), "C:\\app\\icons\\a.png");
    EXPECT_EQ(skin::ExecutableRelativePath("C:\\app", ".\\b.png"), "C:\\app\\b.png");
    EXPECT_EQ(skin::ExecutableRelativePath("C:\\app", ""), "");
}

}  // namespace
