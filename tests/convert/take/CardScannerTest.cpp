// How a file's name places it in a take. The whole card is tried in ConverterCardTest.

#include "take/CardScanner.h"

#include <gtest/gtest.h>

namespace kalto
{
namespace
{
TEST(CardScanner, NamesGiveTheTakeAndTrack)
{
    struct Case
    {
        const char* name;
        const char* take; // nullptr: the name gives no track
        int track;
        int pairedTrack;
    };
    const Case cases[] = {
        {"ZOOM0001_Tr1", "ZOOM0001", 1, 0},
        {"zoom0001_TR4", "zoom0001", 4, 0},
        {"ZOOM0001_Tr12", "ZOOM0001", 1, 2},
        {"ZOOM0001_Tr34", "ZOOM0001", 3, 4},
        {"ZOOM0001_Tr10", "ZOOM0001", 10, 0},
        {"ZOOM0001_Tr02", "ZOOM0001", 2, 0},
        {"SC_01", "SC", 1, 0},
        {"SCENE_4-TAKE_2_3", "SCENE_4-TAKE_2", 3, 0},
        {"SCENE-3", "SCENE", 3, 0},
        {"230517_0042_2", "230517_0042", 2, 0},
        {"AMB_c", "AMB", 3, 0},
        {"ZOOM0001", nullptr, 0, 0},
        {"TAKE_0001", nullptr, 0, 0}, // a take's number, not a track
        {"TAKE_0", nullptr, 0, 0},
        {"TAKE_L", nullptr, 0, 0},
        {"TAKE_Tr", nullptr, 0, 0},
        {"_1", nullptr, 0, 0},
    };
    for (const auto& c : cases)
    {
        const auto found = CardScanner::trackOf(c.name);
        ASSERT_EQ(found.has_value(), c.take != nullptr) << c.name;
        if (!found)
            continue;
        EXPECT_EQ(found->take, c.take) << c.name;
        EXPECT_EQ(found->track, c.track) << c.name;
        EXPECT_EQ(found->pairedTrack, c.pairedTrack) << c.name;
    }

    // One key for a take's tracks in any letter case; another scheme or separator is another take.
    const auto key = [](const char* name) { return CardScanner::trackOf(name)->key; };
    EXPECT_EQ(key("ZOOM0001_Tr1"), key("zoom0001_tR2"));
    EXPECT_NE(key("TAKE_1"), key("TAKE-2"));
    EXPECT_NE(key("TAKE_1"), key("TAKE_Tr2"));
    EXPECT_NE(key("TAKE_1"), key("TAKE_B"));
}
} // namespace
} // namespace kalto
