// The real host's wait cursor under Wine: the system's wait cursor at every pass, nested passes, and the
// cursor from before put back when the outermost ends.

#include "platform/HostWin32.h"

#include <gtest/gtest.h>

namespace {

TEST(WaitCursor, ShowsTheSystemWaitCursorAtEveryPassAndPutsBackTheCursorFromBefore) {
    HostWin32 host;
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW), wait = ::LoadCursor(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, wait);
    for (int pass = 1; pass <= 2; ++pass) {
        ::SetCursor(arrow);
        host.BeginWaitCursor();
        EXPECT_EQ(wait, ::GetCursor()) << "pass " << pass;
        host.BeginWaitCursor(); // nested: only the outermost end puts the cursor back
        host.EndWaitCursor();
        EXPECT_EQ(wait, ::GetCursor()) << "pass " << pass << ", after the inner pass";
        host.EndWaitCursor();
        EXPECT_EQ(arrow, ::GetCursor()) << "pass " << pass;
    }
    host.EndWaitCursor(); // one end too many changes nothing
    EXPECT_EQ(arrow, ::GetCursor());
}

} // namespace
