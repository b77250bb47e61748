#include "support/GObjectRef.h"

#include <gtest/gtest.h>

#include <utility>

using namespace zentu;

namespace {

guint references(gpointer object) { return G_OBJECT(object)->ref_count; }

// Counts the objects finalized while it watches.
struct Finalized {
    int count { 0 };
    void watch(gpointer object)
    {
        g_object_weak_ref(G_OBJECT(object), [](gpointer data, GObject*) { ++static_cast<Finalized*>(data)->count; }, this);
    }
};

}

TEST(GObjectRef, EachWayOfHoldingEndsWithTheReferencesItTook)
{
    Finalized finalized;
    {
        // adopt: the holder's reference is the only one.
        auto made = GObjectRef<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
        finalized.watch(made.get());
        EXPECT_EQ(references(made.get()), 1u);
    }
    EXPECT_EQ(finalized.count, 1);

    GObject* shared = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    finalized.watch(shared);
    {
        // ref: one more while held; copies add, moves carry over.
        auto held = GObjectRef<GObject>::ref(shared);
        EXPECT_EQ(references(shared), 2u);
        GObjectRef<GObject> copy = held;
        EXPECT_EQ(references(shared), 3u);
        GObjectRef<GObject> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(references(shared), 3u);
        moved = held;  // the same object: the count stays
        EXPECT_EQ(references(shared), 3u);
        moved.reset();
        EXPECT_EQ(references(shared), 2u);
    }
    EXPECT_EQ(references(shared), 1u);
    EXPECT_EQ(finalized.count, 1);

    {
        // release: the reference goes to the caller, who drops it.
        auto held = GObjectRef<GObject>::ref(shared);
        GObject* given = held.release();
        EXPECT_FALSE(held);
        EXPECT_EQ(references(shared), 2u);
        g_object_unref(given);
    }
    EXPECT_EQ(references(shared), 1u);

    {
        // Assigning another object lets go of the one held.
        auto held = GObjectRef<GObject>::adopt(shared);
        held = GObjectRef<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
        EXPECT_EQ(finalized.count, 2);
        finalized.watch(held.get());
    }
    EXPECT_EQ(finalized.count, 3);

    {
        // sink: a floating reference becomes the holder's own.
        GInitiallyUnowned* floating = G_INITIALLY_UNOWNED(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
        auto sunk = GObjectRef<GInitiallyUnowned>::sink(floating);
        finalized.watch(sunk.get());
        EXPECT_FALSE(g_object_is_floating(sunk.get()));
        EXPECT_EQ(references(sunk.get()), 1u);
    }
    EXPECT_EQ(finalized.count, 4);

    // Holders of nothing are safe to make, copy and end.
    auto none = GObjectRef<GObject>::ref(nullptr);
    GObjectRef<GObject> none_copy = none;
    EXPECT_FALSE(none_copy);
}
