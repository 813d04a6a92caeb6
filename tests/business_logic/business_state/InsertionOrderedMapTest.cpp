/*
 * Takes one map through replacements, removals and a re-insertion, each expectation building on
 * the edits before it, and checks order, lookups and equality.
 */
#include "business_logic/business_state/InsertionOrderedMap.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Flattens the map to "key=value" strings in iteration order, so one comparison covers order and
// values.
QStringList orderedMapEntries(const InsertionOrderedMap<int>& map) {
    QStringList out;
    for (const auto& [key, value] : map) out << key + u'=' + QString::number(value);
    return out;
}

TEST(InsertionOrderedMap, KeepsInsertionOrderThroughReplacementsAndRemovals) {
    InsertionOrderedMap<int> map{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
    map.set("b", 20);  // in place
    EXPECT_TRUE(map.remove("a"));
    // The key is already gone, so remove reports false.
    EXPECT_FALSE(map.remove("a"));
    // Lookups after a removal still find the entries that moved.
    map.set("c", 30);
    map.set("a", 10);  // removed, then set again: last
    EXPECT_EQ(orderedMapEntries(map), (QStringList{"b=20", "c=30", "d=4", "a=10"}));
    ASSERT_NE(map.find("d"), nullptr);
    EXPECT_EQ(*map.find("d"), 4);
    EXPECT_EQ(map.find("e"), nullptr);
    EXPECT_EQ(map.value("e", -1), -1);
    EXPECT_EQ(map.size(), 4u);
    EXPECT_TRUE(map.contains("a"));
    EXPECT_TRUE(map.remove("d"));
    EXPECT_EQ(map, (InsertionOrderedMap<int>{{"b", 20}, {"c", 30}, {"a", 10}}));
    // Equality depends on order: the same three pairs with b and c swapped compare unequal.
    EXPECT_FALSE(map == (InsertionOrderedMap<int>{{"c", 30}, {"b", 20}, {"a", 10}}));
}

}  // namespace
